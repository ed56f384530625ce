// The bitmap button: its Kind gives the caption, the standard picture left of it and the
// default (Enter) or cancel (Escape) role. The form, not the button, routes Enter and
// Escape to the role holders; a focused button takes Enter and Space itself. A screen
// reader hears the button with its description, which is all the button knows of it.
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

    // What a screen reader reads after the button's name: the form keeps it the text on
    // screen, and tells readers of a change (screenreadernotice.h).
    void setDescription(const QString &text);
    QString description() const { return m_description; }

protected:
    bool event(QEvent *event) override;

private:
    Kind m_kind = bkCustom;
    bool m_default = false;
    bool m_cancel = false;
    QString m_description;
};
