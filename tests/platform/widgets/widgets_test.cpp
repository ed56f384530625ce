// The platform's controls on their own: Windows-1252 decoding, named colours, text
// contrast, what a label paints, the bitmap button kinds, and a form's auto-size, dialog keys and menu font.
#include "contrast.h"
#include "cp1252.h"
#include "namedcolor.h"
#include "quiettests.h"
#include "tbitbtn.h"
#include "tform.h"
#include "tlabel.h"
#include "tmainmenu.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

// Lets QTest store these types in its data table, which addColumn and QFETCH need; it must stand
// at global scope.
Q_DECLARE_METATYPE(TColor)
Q_DECLARE_METATYPE(TBitBtn::Kind)

namespace {

// The rows and columns of a picture that hold something other than the background.
QRect inkBox(const QImage &image, QColor background)
{
    // Starts as a null rectangle, which united() ignores, so the first differing pixel gives a 1x1
    // box and later ones grow it. A picture of background only returns an empty box, which callers
    // can test with isEmpty().
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

} // namespace

// QTest runs each private slot as a test. Where a slot with the same name plus _data exists, it
// fills the table first, and the test then runs once per row.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void decodesWindows1252_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("Fin. \nUn autre essai ?") << QStringLiteral("Fin. \nUn autre essai ?");
        QTest::newRow("latin_letters") << QByteArray("\xE9\xE8\xEA\xE7\xE0") << QStringLiteral("éèêçà");
        QTest::newRow("euro_and_quotes") << QByteArray("\x80\x92\x93\x94") << QStringLiteral("€’“”");
        QTest::newRow("oe_and_y_diaeresis") << QByteArray("\x9C\x9F") << QStringLiteral("œŸ");
        // Windows-1252 assigns no character to these five bytes; each must give one U+FFFD, so the
        // text keeps its length.
        QTest::newRow("unused_codes") << QByteArray("\x81\x8D\x8F\x90\x9D") << QString(5, QChar(0xFFFD));
        QTest::newRow("no_break_space") << QByteArray("a\xA0?") << QStringLiteral("a\u00A0?");
    }

    void decodesWindows1252()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(fromCp1252(text::Text(bytes.constData(), static_cast<std::size_t>(bytes.size()))), shown);
    }

    void resolvesNamedColours_data()
    {
        QTest::addColumn<TColor>("color");
        QTest::addColumn<QColor>("painted");
        QTest::newRow("yellow") << clYellow << QColor(255, 255, 0);
        QTest::newRow("white") << clWhite << QColor(255, 255, 255);
        QTest::newRow("aqua") << clAqua << QColor(0, 255, 255);
        // This colour and the next match the palette set up in the test body. They are unlike
        // usual theme colours, so a fixed or desktop colour would not pass by chance.
        QTest::newRow("button_face_from_palette") << clBtnFace << QColor(12, 34, 56);
        QTest::newRow("window_text_from_palette") << clWindowText << QColor(78, 90, 12);
    }

    void resolvesNamedColours()
    {
        QFETCH(TColor, color);
        QFETCH(QColor, painted);
        QPalette palette;
        palette.setColor(QPalette::Button, QColor(12, 34, 56));
        palette.setColor(QPalette::WindowText, QColor(78, 90, 12));
        QCOMPARE(toQColor(color, palette), painted);
    }

    void contrastRatioOfTwoColours_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The expected values follow the WCAG formula, (lighter + 0.05) / (darker + 0.05) on
        // relative luminance. White on black is 1.05 / 0.05 = 21; yellow has luminance 0.9278, so
        // with black it gives 0.9778 / 0.05 = 19.556.
        QTest::newRow("black_on_white") << QColor(0, 0, 0) << QColor(255, 255, 255) << 21.0;
        QTest::newRow("same_colour") << QColor(255, 255, 0) << QColor(255, 255, 0) << 1.0;
        QTest::newRow("order_does_not_matter") << QColor(255, 255, 255) << QColor(0, 0, 0) << 21.0;
        QTest::newRow("white_on_yellow") << QColor(255, 255, 255) << QColor(255, 255, 0) << 1.0746;
        QTest::newRow("white_on_aqua") << QColor(255, 255, 255) << QColor(0, 255, 255) << 1.2539;
        QTest::newRow("black_on_yellow") << QColor(0, 0, 0) << QColor(255, 255, 0) << 19.556;
        QTest::newRow("grey_118_on_white") << QColor(118, 118, 118) << QColor(255, 255, 255) << 4.542;
    }

    void contrastRatioOfTwoColours()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The tolerance is relative, 0.1 percent of the expected ratio: about 0.021 at 21 but only
        // 0.0045 at 4.542, tight enough to tell that grey from a ratio of 4.5.
        QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.001 * ratio, qPrintable(QString::number(contrastRatio(a, b))));
    }

    void labelTextReadsOnItsColour_data()
    {
        QTest::addColumn<TColor>("color");
        QTest::addColumn<QColor>("windowText");
        QTest::addColumn<QColor>("drawn");
        const QColor black(0, 0, 0), white(255, 255, 255);
        QTest::newRow("light_scheme_black_kept") << clYellow << black << black;
        QTest::newRow("dark_scheme_white_on_yellow") << clYellow << white << black;
        QTest::newRow("dark_scheme_white_on_white") << clWhite << white << black;
        QTest::newRow("dark_scheme_light_on_aqua") << clAqua << QColor(0xe7, 0xe4, 0xe0) << black;
        QTest::newRow("text_the_box_colour") << clAqua << QColor(0, 255, 255) << black;
        QTest::newRow("dark_blue_kept") << clWhite << QColor(0, 0, 128) << QColor(0, 0, 128);
        // Grey 118 on white has a ratio of 4.542 and grey 119 about 4.48, so this row and the next
        // pin the switch to black between those two values.
        QTest::newRow("grey_just_reading_kept") << clWhite << QColor(118, 118, 118) << QColor(118, 118, 118);
        QTest::newRow("grey_just_short_replaced") << clWhite << QColor(119, 119, 119) << black;
        // The face is the Button colour set in the test body, (40, 40, 40). Text of (60, 60, 60)
        // hardly shows on it, and here the replacement has to be white instead of black.
        QTest::newRow("on_a_dark_face_white_wins") << clBtnFace << QColor(60, 60, 60) << white;
    }

    void labelTextReadsOnItsColour()
    {
        QFETCH(TColor, color);
        QFETCH(QColor, windowText);
        QFETCH(QColor, drawn);
        TLabel label;
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, windowText);
        // Only the clBtnFace row depends on this; the other rows use fixed box colours.
        palette.setColor(QPalette::Button, QColor(40, 40, 40));
        label.setPalette(palette);
        label.setGeometry(0, 0, 200, 40);
        label.setFontHeight(30);
        label.setColor(color);
        label.setCaption(QStringLiteral("IIII"));
        const QImage image = label.grab().toImage();
        const QColor background = toQColor(color, palette);
        // The last pixel of the 200x40 label lies clear of the short caption, so it shows the
        // plain box colour. Checking it first makes sure the ink search below compares against the
        // right background.
        QCOMPARE(image.pixelColor(199, 39), background);
        // The stems of the I's are several pixels wide: their middle is the pen's colour.
        const QRect ink = inkBox(image, background);
        QVERIFY(!ink.isEmpty());
        QCOMPARE(image.pixelColor(ink.left() + 1, ink.center().y()), drawn);
    }

    void labelPaintsItsColourAndCentresFromTheTop_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("lines");
        QTest::newRow("one_line") << QStringLiteral("Surtout n'y touchez plus !") << 1;
        QTest::newRow("three_lines") << QStringLiteral("Pauvre con !\nEst-ce que quelqu'un sait\nque vous ?") << 3;
        // Counted as one line, so the ink's lower bound fails if the label wraps it. Its ink may
        // fill the full width, in which case the centring check is skipped.
        QTest::newRow("too_long_is_not_wrapped")
            << QStringLiteral("Une ligne bien trop longue pour la boite mais jamais coupee") << 1;
    }

    void labelPaintsItsColourAndCentresFromTheTop()
    {
        QFETCH(QString, caption);
        QFETCH(int, lines);
        TLabel label;
        label.setGeometry(0, 0, 377, 145);
        label.setAlignment(TLabel::taCenter);
        label.setFontHeight(19);
        label.setColor(clYellow);
        label.setCaption(caption);
        const QImage image = label.grab().toImage();
        const QColor yellow(255, 255, 0);
        // The label is 377 by 145, so its last column is 376 and its last row 144. All four
        // corners must be yellow, which shows that the fill covers the whole box and not just the
        // text.
        for (const QPoint corner : {QPoint(0, 0), QPoint(376, 0), QPoint(0, 144), QPoint(376, 144)})
            QCOMPARE(image.pixelColor(corner), yellow);
        const QRect ink = inkBox(image, yellow);
        const int lineSpacing = label.fontMetrics().lineSpacing();
        QVERIFY2(ink.top() < lineSpacing / 2, "text starts at the top edge");
        // Together with the next check this fixes the number of lines drawn. With a line spacing
        // of 20, three lines must end below row 40 and above row 62, while one line must end
        // between rows 0 and 22.
        QVERIFY(ink.bottom() < lines * lineSpacing + 2);
        QVERIFY(ink.bottom() > (lines - 1) * lineSpacing);
        // Ink as wide as the label may be cut off at both sides and says nothing about centring.
        // Otherwise its middle must lie within 2 pixels of column 188, the centre of columns 0 to
        // 376.
        if (ink.width() < 377)
            QVERIFY(qAbs((ink.left() + ink.right()) / 2 - 188) <= 2);
    }

    void labelCentresEachLineWithItsSpaces_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("spaced");
        QTest::addColumn<int>("direction");
        QTest::newRow("trailing_space_moves_left") << QStringLiteral("Fin.") << QStringLiteral("Fin. ") << -1;
        QTest::newRow("leading_space_moves_right")
            << QStringLiteral("l'a tripot\u00E9 ?") << QStringLiteral(" l'a tripot\u00E9 ?") << 1;
    }

    void labelCentresEachLineWithItsSpaces()
    {
        QFETCH(QString, plain);
        QFETCH(QString, spaced);
        QFETCH(int, direction);
        // Draws the caption above a fixed second line and measures only the top strip, one line
        // spacing high. The second line stays out of the measurement, but it makes the caption
        // multi-line, so the first line has to be centred on its own.
        const auto inkOf = [](const QString &caption) {
            TLabel label;
            label.setGeometry(0, 0, 377, 145);
            label.setAlignment(TLabel::taCenter);
            label.setFontHeight(19);
            label.setColor(clWhite);
            label.setCaption(caption + QStringLiteral("\nUn autre essai ?"));
            QImage image = label.grab().toImage();
            return inkBox(image.copy(0, 0, 377, label.fontMetrics().lineSpacing()), QColor(255, 255, 255));
        };
        TLabel probe;
        probe.setFontHeight(19);
        // A space on one side widens the centred line by its advance and so shifts the visible
        // text by half of that the other way. A space 5 pixels wide gives 2 here, and a trailing
        // one should move the ink by -2, give or take 1.
        const int halfSpace = probe.fontMetrics().horizontalAdvance(QLatin1Char(' ')) / 2;
        // With a smaller half space, no movement at all would pass the tolerance of 1 below.
        QVERIFY(halfSpace >= 2);
        const int moved = inkOf(spaced).left() - inkOf(plain).left();
        QVERIFY2(qAbs(moved - direction * halfSpace) <= 1, qPrintable(QString::number(moved)));
    }

    void bitmapButtonKinds_data()
    {
        QTest::addColumn<TBitBtn::Kind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("isCancel");
        QTest::newRow("yes") << TBitBtn::bkYes << QStringLiteral("&Oui") << QStringLiteral("yes") << true << false;
        QTest::newRow("no") << TBitBtn::bkNo << QStringLiteral("&Non") << QStringLiteral("no") << false << true;
        QTest::newRow("ok") << TBitBtn::bkOK << QStringLiteral("OK") << QStringLiteral("ok") << true << false;
    }

    void bitmapButtonKinds()
    {
        QFETCH(TBitBtn::Kind, kind);
        QFETCH(QString, caption);
        QFETCH(QString, picture);
        QFETCH(bool, isDefault);
        QFETCH(bool, isCancel);
        TBitBtn button;
        button.setKind(kind);
        QCOMPARE(button.text(), caption);
        // The ampersand marks the keyboard mnemonic in the caption; the accessible name must come
        // without it, so "&Oui" gives "Oui".
        QCOMPARE(button.accessibleName(), QString(caption).remove('&'));
        QCOMPARE(button.isDefaultButton(), isDefault);
        QCOMPARE(button.isCancelButton(), isCancel);
        // One matched set whatever the desktop's icon theme: Qt's own pictures.
        QIcon own;
        // The first placeholder takes the picture name and the second the size, for example
        // standardbutton-yes-16.png. The expected icon is built from three sizes, and the two
        // smaller ones are compared.
        for (const int size : {16, 32, 128})
            own.addFile(QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-%1-%2.png").arg(picture).arg(size));
        // Two icons without a picture would also compare equal, so the expected one must hold
        // something first.
        QVERIFY(!own.isNull());
        for (const int size : {16, 32})
            QCOMPARE(button.icon().pixmap(size).toImage(), own.pixmap(size).toImage());
    }

    void formFitsItsVisibleControls()
    {
        TForm form;
        auto *client = new QWidget(&form);
        auto *box = new QWidget(client);
        box->setGeometry(0, 0, 120, 60);
        auto *inside = new QWidget(client);
        inside->setGeometry(10, 10, 20, 20);
        auto *below = new QWidget(client);
        // Its bottom edge is 80 + 30 = 110 and its right edge 30 + 40 = 70, inside the box's width
        // of 120. Showing it therefore changes only the height, from 60 to 110.
        below->setGeometry(30, 80, 40, 30);
        // An explicit hide survives the form's show(), which would otherwise show this child along
        // with the rest.
        below->hide();
        form.setCentralWidget(client);
        form.setAutoSize(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(client->size(), QSize(120, 60));
        below->show();
        QCOMPARE(client->size(), QSize(120, 110)); // at once, not at the next layout pass
        // This control lies wholly inside the box, so the union of the visible controls, and with
        // it the size, must stay the same.
        inside->hide();
        QCOMPARE(client->size(), QSize(120, 110));
        below->hide();
        QCOMPARE(client->size(), QSize(120, 60));
        QCOMPARE(form.size(), QSize(120, 60)); // no menu bar: the window is the client area
        // Resizes the native window directly, not through the widget, much as a window manager
        // would. After the events have run, the form must be back at its fitted size.
        form.windowHandle()->resize(300, 300);
        QTest::qWait(20);
        QCOMPARE(form.size(), QSize(120, 60));
    }

    void formRoutesEnterAndEscape_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("cancelShown");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("enter") << int(Qt::Key_Return) << true << QStringLiteral("default");
        QTest::newRow("keypad_enter") << int(Qt::Key_Enter) << true << QStringLiteral("default");
        QTest::newRow("escape") << int(Qt::Key_Escape) << true << QStringLiteral("cancel");
        // A hidden cancel button must not be pressed by Escape; the empty string means that
        // neither button was clicked.
        QTest::newRow("escape_cancel_hidden") << int(Qt::Key_Escape) << false << QString();
        QTest::newRow("other_key") << int(Qt::Key_X) << true << QString();
    }

    void formRoutesEnterAndEscape()
    {
        QFETCH(int, key);
        QFETCH(bool, cancelShown);
        QFETCH(QString, pressed);
        TForm form;
        auto *client = new QWidget(&form);
        client->setFixedSize(200, 50);
        auto *yes = new TBitBtn(client);
        yes->setKind(TBitBtn::bkYes);
        auto *no = new TBitBtn(client);
        no->setKind(TBitBtn::bkNo);
        no->move(100, 0);
        // Hidden explicitly before the form is shown, so that form.show() leaves it hidden.
        no->setVisible(cancelShown);
        form.setCentralWidget(client);
        QString seen;
        // Both handlers append to the same string, so a key that clicks twice, or clicks both
        // buttons, gives a longer text such as "defaultdefault" and fails the comparison.
        connect(yes, &QAbstractButton::clicked, this, [&] { seen += QStringLiteral("default"); });
        connect(no, &QAbstractButton::clicked, this, [&] { seen += QStringLiteral("cancel"); });
        form.show();
        // Keyboard focus is only settled once the window is active, so the focus is looked up and
        // cleared after this wait.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus(); // the form itself gets the key
        // Sent to the window and not to a chosen widget, so Qt picks the receiver as it does for
        // real input. Keypad Enter carries the keypad modifier, as it does from a keyboard.
        QTest::keyClick(form.windowHandle(), Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(seen, pressed);
    }

    void menuBarKeepsTheMenuFont()
    {
        TForm form;
        // Set before the menu is created as the form's child, so the menu is exposed to inheriting
        // the 40-pixel font from the start.
        form.setFontHeight(40);
        auto *menu = new TMainMenu(&form);
        form.setMenuBar(menu);
        QVERIFY(menu->font().pixelSize() != 40);
        // Compares with the application's font for this kind of widget, which catches a change of
        // family or weight that the pixel size check above would miss.
        QCOMPARE(menu->font(), QApplication::font(menu));
    }
};

QUIET_TEST_MAIN(TestWidgets)
#include "widgets_test.moc"
