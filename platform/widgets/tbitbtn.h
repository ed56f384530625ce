// The bitmap button: its Kind gives the caption, the standard picture left of it and the
// default (Enter) or cancel (Escape) role. The form, not the button, routes Enter and
// Escape to the role holders; a focused button takes Enter and Space itself. A screen
// reader hears the button with its description; the button does not decide what it says.
#pragma once

#include <QPushButton>
#include <QString>

class TBitBtn : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind WRITE setKind)

public:
    // A plain enum: uic writes the form's <enum>bkYes</enum> as TBitBtn::bkYes.
    enum Kind { bkCustom, bkOK, bkYes, bkNo };
    Q_ENUM(Kind)

    explicit TBitBtn(QWidget *parent = nullptr);

    void setKind(Kind kind);
    Kind kind() const { return m_kind; }

    bool isDefaultButton() const { return m_default; }
    bool isCancelButton() const { return m_cancel; }

    void setFontHeight(int pixels);

    // What a screen reader reads after the button's name. Changing it tells no one: the
    // form says what is to be heard (screenreadernotice.h).
    void setDescription(const QString &text);
    QString description() const { return m_description; }

    // A screen reader reads the button it comes to with its description when it gets to
    // the focus event, which may be after the description has changed again. The first
    // read after the button took the focus gets the text it had then (or the one given
    // here), every later read the current one; so a reader of any speed hears the focus
    // with the text the focus came with, and the later texts as they are announced.
    void holdForReader(const QString &text);
    bool readerFollowed() const { return !m_holding; }
    QString descriptionForReader() const;

signals:
    // The focus left before any reader had read the button.
    void leftUnread();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Kind m_kind = bkCustom;
    bool m_default = false;
    bool m_cancel = false;
    QString m_description;
    mutable bool m_holding = false;
    QString m_held;
};
