// SPDX-FileCopyrightText: 2026 Quillmark developers
// SPDX-License-Identifier: MIT

#include "qwdlgmanual.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <cstdint>

namespace {

// Drives a live dialog with simulated clicks and keys and checks its geometry, fonts, palette,
// text, cursor and ways of closing. Fixture finds the controls by their visible texts, so the
// constants here must equal the dialog's own strings. The random test plays one list of actions on
// both a Fixture and a Model that predicts the outcome, and compares the two after each step. The
// translation test instead puts a MarkingTranslator in place before the dialog is built, because
// the labels are looked up during construction.
const QString Bold = QStringLiteral("粗体");
const QString Italic = QStringLiteral("斜体");
const QString Under = QStringLiteral("下划线");
const QString Black = QStringLiteral("黑色");
const QString Red = QStringLiteral("红色");
const QString Blue = QStringLiteral("蓝色");
const QString Ok = QStringLiteral("确 定");
const QString Clear = QStringLiteral("清 除");
const QString Quit = QStringLiteral("退 出");
const QString SampleText = QStringLiteral("请在此处输入文字");
const QString Title = QStringLiteral("Quillmark V2.0 By:Kestrune");
// The nine labels, in the window's order.
const QStringList Labels = { Bold, Italic, Under, Black, Red, Blue, Ok, Clear, Quit };

// A palette holds a separate colour for each group. The dialog writes the text colour to all of
// them at once, so the tests read each group back.
const QPalette::ColorGroup Groups[] = { QPalette::Active, QPalette::Inactive, QPalette::Disabled };

// The 10 MB inputs and the long random runs take many minutes where the test runs emulated (the
// 32-bit Windows build in a guest); QUILLMARK_HEAVY_ROWS=0 leaves them to the native runs.
bool heavyRows()
{
    // Only the exact value 0 turns the heavy rows off. With the variable unset, or set to
    // something like "no", they run.
    return qEnvironmentVariable("QUILLMARK_HEAVY_ROWS") != QLatin1String("0");
}

// A shown dialog with its controls found the way a user finds them: by their labels.
struct Fixture
{
    // Owns the editor and buttons that the other members and methods point to, so none of those
    // pointers may outlive the Fixture.
    QWDlgManual dlg;
    QPlainTextEdit *edit = nullptr;
    // Each toggle of a style control, in order, as "<label> on|off".
    QStringList toggles;

    // The recorders are connected after the dialog has made its own connections, so for each
    // toggle the dialog's slot runs first. The initial check of the black button happened earlier
    // still and is not recorded.
    Fixture()
    {
        edit = dlg.findChild<QPlainTextEdit *>();
        for (const QString &label : { Bold, Italic, Under, Black, Red, Blue }) {
            // A label that is not found is skipped without complaint. The translation test depends
            // on this, since its dialog carries marked labels and none of these six matches.
            if (QAbstractButton *b = button(label)) {
                // The lambda holds this, so a Fixture has to stay where it was built. Its QObject
                // member already rules out copying.
                QObject::connect(b, &QAbstractButton::toggled, [this, label](bool on) {
                    toggles << label + (on ? " on" : " off");
                });
            }
        }
    }

    // Separate from the constructor so that a test can look at the dialog before it is on screen,
    // as initialState() does. Returns false when the window is not exposed in time, so callers
    // wrap it in QVERIFY.
    bool show()
    {
        dlg.show();
        return QTest::qWaitForWindowExposed(&dlg);
    }

    QAbstractButton *button(const QString &label) const
    {
        // Null stands for two cases: no button has exactly this text, or more than one has it. A
        // duplicated label therefore fails a test instead of quietly picking the first match.
        QAbstractButton *found = nullptr;
        for (QAbstractButton *b : dlg.findChildren<QAbstractButton *>()) {
            if (b->text() == label) {
                if (found)
                    return nullptr;
                found = b;
            }
        }
        return found;
    }

    bool checked(const QString &label) const
    {
        // A missing control counts as unchecked, the same answer as for one that is present and
        // off.
        QAbstractButton *b = button(label);
        return b && b->isChecked();
    }

    // Clicks where a user would: a check box or radio button only reacts on its indicator or
    // label, not on the empty area to their right.
    void click(const QString &label)
    {
        QAbstractButton *b = button(label);
        // On failure the macro records the error and returns from click() alone. The calling test
        // runs on, but is already marked as failed.
        QVERIFY2(b, qPrintable("no single control labelled " + label));
        // The centre serves for push buttons, which react anywhere on their surface. For the other
        // two kinds it is replaced below.
        QPoint pos = b->rect().center();
        QStyleOptionButton opt;
        // The style works out the indicator's place from the rectangle and layout direction in the
        // option, so these must be filled in before subElementRect() is asked.
        opt.initFrom(b);
        if (qobject_cast<QCheckBox *>(b))
            pos = b->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, b).center();
        else if (qobject_cast<QRadioButton *>(b))
            pos = b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, b).center();
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, pos);
    }

    void clickAll(const QStringList &labels)
    {
        for (const QString &label : labels)
            click(label);
    }

    QColor textColor(QPalette::ColorGroup group) const
    {
        return edit->palette().color(group, QPalette::Text);
    }
};

// Where two long texts first differ, for a readable failure.
QString firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    // An empty result means the texts are equal, which is what callers test for.
    if (actual == expected)
        return QString();
    int i = 0;
    // Stops at the end of the shorter text. For "abc" against "abcd" it ends with i = 3, and the
    // report shows 3 bytes, expected 4, nothing against 64.
    while (i < actual.size() && i < expected.size() && actual.at(i) == expected.at(i))
        ++i;
    // Shows at most 16 bytes from each side, in hex, so that a difference in a 10 MB text stays
    // readable and unprintable characters are visible.
    return QStringLiteral("%1 bytes, expected %2; first difference at byte %3: %4 against %5")
            .arg(actual.size())
            .arg(expected.size())
            .arg(i)
            .arg(QString::fromLatin1(actual.mid(i, 16).toHex(' ')))
            .arg(QString::fromLatin1(expected.mid(i, 16).toHex(' ')));
}

// Turns a layout item into a short text such as "QCheckBox:粗体", so that a whole row can be
// compared as a list of strings and a failure shows what stood there. The class name comes from
// the meta-object.
QString describe(QLayoutItem *item)
{
    if (QWidget *w = item->widget()) {
        if (auto b = qobject_cast<QAbstractButton *>(w))
            return QString::fromLatin1(w->metaObject()->className()) + ':' + b->text();
        return QString::fromLatin1(w->metaObject()->className());
    }
    if (item->spacerItem())
        return QStringLiteral("stretch");
    // An item that is neither a widget nor a spacer is taken for a nested layout.
    return QStringLiteral("layout");
}

QStringList describeRow(QLayout *layout)
{
    QStringList row;
    // Covers a null pointer as well as a layout of another kind, since qobject_cast gives null for
    // both. The empty list then fails the caller's comparison with the expected row.
    if (!qobject_cast<QHBoxLayout *>(layout))
        return row;
    for (int i = 0; i < layout->count(); ++i)
        row << describe(layout->itemAt(i));
    return row;
}

// What the dialog promises, for the random test: the styling follows the controls, the text
// and cursor follow the editing keys, and nothing else changes.
struct Model
{
    // The order carries meaning. Model::describe() uses the value as an index into its names, and
    // randomActions() draws the kinds from SelectAll (3) to Enter (12) as one range. A new editing
    // key belongs inside that range, with its name at the same place in the table.
    enum Kind : std::uint8_t {
        Click,
        Type,
        Paste,
        SelectAll,
        Left,
        Right,
        ShiftLeft,
        ShiftRight,
        Start,
        End,
        Backspace,
        Delete,
        Enter
    };
    struct Action
    {
        Kind kind;
        // The label for Click, a single character for Type and the clipboard text for Paste. The
        // other kinds leave it empty.
        QString arg;
    };

    // These starting values describe a freshly built dialog, with the cursor before the first
    // character. The random test compares them with the real one before it performs any action.
    bool bold = false;
    bool italic = false;
    bool under = false;
    QString chosen = Black;
    QColor colour; // invalid while no colour was ever applied
    QString text = SampleText;
    int pos = 0;
    int anchor = 0;

    // Builds the whole list up front from the seed alone. The same seed gives the same list again,
    // and a failing run can print the actions that led to the failure.
    static QVector<Action> randomActions(quint32 seed, int count)
    {
        // OK and Exit are left out because either one would close the dialog in the middle of the
        // run.
        static const QStringList controls = { Bold, Italic, Under, Black, Red, Blue, Clear };
        // Latin-1 characters only, because perform() sends them as single-byte key clicks. Chinese
        // text enters through the pastes instead.
        static const QString typeable = QStringLiteral("abcxyzABC 019.,;-!?");
        static const QStringList pastes = { QStringLiteral("x"),
                                            QStringLiteral("两个字"),
                                            QStringLiteral("line one\nline two"),
                                            QStringLiteral("  spaced\ttab  "),
                                            QStringLiteral("\n"),
                                            QStringLiteral("mixed 中文 text") };
        QRandomGenerator random(seed);
        QVector<Action> actions;
        actions.reserve(count);
        for (int i = 0; i < count; ++i) {
            // A roll from 0 to 99 splits into 40% clicks, 18% typed characters, 5% pastes and 37%
            // editing keys. For the last group bounded(10) gives 0 to 9, which added to SelectAll
            // reaches each kind up to Enter.
            const int roll = random.bounded(100);
            if (roll < 40)
                actions.append(Action { Click, controls.at(random.bounded(controls.size())) });
            else if (roll < 58)
                actions.append(Action { Type, typeable.at(random.bounded(typeable.size())) });
            else if (roll < 63)
                actions.append(Action { Paste, pastes.at(random.bounded(pastes.size())) });
            else
                actions.append(
                        Action { Kind(SelectAll + random.bounded(Enter - SelectAll + 1)), {} });
        }
        return actions;
    }

    static QString describe(const Action &a)
    {
        // Indexed by Kind, so the entries must stay in the order of the enum.
        static const char *const names[]
                = { "click",     "type",       "paste",       "select-all", "left",
                    "right",     "shift-left", "shift-right", "ctrl-home",  "ctrl-end",
                    "backspace", "delete",     "enter" };
        QString d = QString::fromLatin1(names[a.kind]);
        // Line breaks and tabs are written as \n and \t, which keeps the printed list of actions
        // on one line and makes pasted white space visible.
        if (!a.arg.isEmpty())
            d += " '" + QString(a.arg).replace('\n', "\\n").replace('\t', "\\t") + "'";
        return d;
    }

    void replaceSelection(const QString &with)
    {
        // Works whichever way the selection was made. With anchor 2 and pos 5, replacing by "x"
        // removes three characters from index 2 and leaves both at 3. When the two are equal
        // nothing is removed and this is a plain insertion.
        const int from = qMin(pos, anchor);
        text.replace(from, qAbs(pos - anchor), with);
        pos = anchor = from + int(with.size());
    }

    void apply(const Action &a)
    {
        // Taken before the switch, because the branches below change pos and anchor.
        const bool selected = pos != anchor;
        switch (a.kind) {
        case Click:
            if (a.arg == Bold) {
                bold = !bold;
            } else if (a.arg == Italic) {
                italic = !italic;
            } else if (a.arg == Under) {
                under = !under;
            } else if (a.arg == Clear) {
                // Must be tested before chosen is reset. If black is already chosen, no radio
                // button changes state, the dialog's colour slot does not run, and the palette
                // keeps whatever it had. On a fresh dialog that means colour stays invalid after
                // Clear.
                if (chosen != Black)
                    colour = Qt::black;
                chosen = Black;
                bold = italic = under = false;
            } else if (a.arg != chosen) {
                // Reached only when the choice changes, since clicking the chosen radio button
                // does nothing. From here on colour is valid and stays so: going back to black
                // sets an explicit black, not the initial palette.
                chosen = a.arg;
                colour = a.arg == Red   ? QColor(Qt::red)
                        : a.arg == Blue ? QColor(Qt::blue)
                                        : QColor(Qt::black);
            }
            break;
        case Type:
        case Paste:
            replaceSelection(a.arg);
            break;
        case Enter:
            // The document stores a new paragraph, which toPlainText() returns as a single line
            // feed.
            replaceSelection(QStringLiteral("\n"));
            break;
        case SelectAll:
            // The cursor ends up behind the last character with the anchor at the start. For the
            // untouched sample text that is position 8, anchor 0.
            anchor = 0;
            pos = int(text.size());
            break;
        case Left:
            // With a selection the key only collapses it: anchor 2 and pos 5 give 2 here, and 5
            // for Right. Without one the cursor moves by one index, which matches the editor
            // because the texts used in this test contain no surrogate pairs or combining marks.
            pos = anchor = selected ? qMin(pos, anchor) : qMax(0, pos - 1);
            break;
        case Right:
            pos = anchor = selected ? qMax(pos, anchor) : qMin(int(text.size()), pos + 1);
            break;
        case ShiftLeft:
            // Only pos moves and the anchor stays, so the selection can shrink, vanish and grow
            // again on the other side.
            pos = qMax(0, pos - 1);
            break;
        case ShiftRight:
            pos = qMin(int(text.size()), pos + 1);
            break;
        case Start:
            pos = anchor = 0;
            break;
        case End:
            pos = anchor = int(text.size());
            break;
        case Backspace:
            // With nothing selected, the character before the cursor is selected first and then
            // removed like any selection. At position 0 the selection stays empty and nothing is
            // removed.
            if (!selected && pos > 0)
                anchor = pos - 1;
            replaceSelection(QString());
            break;
        case Delete:
            // The mirror image of Backspace: the anchor is put behind the next character, and at
            // the end of the text nothing happens.
            if (!selected && pos < text.size())
                anchor = pos + 1;
            replaceSelection(QString());
            break;
        }
    }

    // Performs the action on the dialog the way a user would.
    static void perform(Fixture &f, const Action &a)
    {
        // Keys are addressed to the editor directly, so it does not matter that a click on a
        // control may have taken the focus.
        QPlainTextEdit *e = f.edit;
        switch (a.kind) {
        case Click:
            f.click(a.arg);
            break;
        case Type:
            // The character has to exist in Latin-1, as toLatin1() yields 0 for others.
            QTest::keyClick(e, a.arg.at(0).toLatin1());
            break;
        case Paste:
            // Goes through the application's real clipboard, so it must be set before the shortcut
            // is sent, and its earlier content is lost.
            QGuiApplication::clipboard()->setText(a.arg);
            QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
            break;
        case SelectAll:
            QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
            break;
        case Left:
            QTest::keyClick(e, Qt::Key_Left);
            break;
        case Right:
            QTest::keyClick(e, Qt::Key_Right);
            break;
        case ShiftLeft:
            QTest::keyClick(e, Qt::Key_Left, Qt::ShiftModifier);
            break;
        case ShiftRight:
            QTest::keyClick(e, Qt::Key_Right, Qt::ShiftModifier);
            break;
        case Start:
            QTest::keyClick(e, Qt::Key_Home, Qt::ControlModifier);
            break;
        case End:
            QTest::keyClick(e, Qt::Key_End, Qt::ControlModifier);
            break;
        case Backspace:
            QTest::keyClick(e, Qt::Key_Backspace);
            break;
        case Delete:
            QTest::keyClick(e, Qt::Key_Delete);
            break;
        case Enter:
            QTest::keyClick(e, Qt::Key_Return);
            break;
        }
    }

    // Empty when the dialog is as the model says, else what differs.
    QString mismatch(const Fixture &f, const QFont &initialFont,
                     const QPalette &initialPalette) const
    {
        QStringList out;
        // Collects the differences instead of stopping at the first, so one report can show, say,
        // both a wrong weight and a wrong cursor.
        auto expect = [&out](bool ok, const QString &what) {
            if (!ok)
                out << what;
        };
        const QFont font = f.edit->font();
        // Compared as a number because weight() returns an int in Qt 5 and an enum value in Qt 6.
        expect(font.weight() == int(bold ? QFont::Bold : QFont::Normal),
               QStringLiteral("weight %1, bold %2").arg(int(font.weight())).arg(bold));
        expect(font.style() == (italic ? QFont::StyleItalic : QFont::StyleNormal),
               QStringLiteral("style %1, italic %2").arg(font.style()).arg(italic));
        expect(font.underline() == under, QStringLiteral("underline %1").arg(font.underline()));
        expect(font.pointSize() == 20, QStringLiteral("point size %1").arg(font.pointSize()));
        expect(font.family() == initialFont.family(), "family " + font.family());
        for (QPalette::ColorGroup group : Groups) {
            const QColor actual = f.edit->palette().color(group, QPalette::Text);
            // As long as no colour was applied, the editor must still show the text colours it
            // started with, group by group.
            const QColor wanted
                    = colour.isValid() ? colour : initialPalette.color(group, QPalette::Text);
            expect(actual == wanted,
                   QStringLiteral("text colour %1 in group %2, expected %3")
                           .arg(actual.name())
                           .arg(int(group))
                           .arg(wanted.name()));
        }
        // The attribute is set once a widget has been given a palette of its own. It tells an
        // explicit black from the untouched default even when both look the same.
        expect(f.edit->testAttribute(Qt::WA_SetPalette) == colour.isValid(),
               QStringLiteral("palette set %1").arg(f.edit->testAttribute(Qt::WA_SetPalette)));
        for (const QString &label : { Black, Red, Blue })
            expect(f.checked(label) == (label == chosen), label + " checked wrongly");
        expect(f.checked(Bold) == bold, QStringLiteral("粗体 checked wrongly"));
        expect(f.checked(Italic) == italic, QStringLiteral("斜体 checked wrongly"));
        expect(f.checked(Under) == under, QStringLiteral("下划线 checked wrongly"));
        const QString actualText = f.edit->toPlainText();
        expect(actualText == text, "text '" + actualText + "', expected '" + text + "'");
        const QTextCursor cursor = f.edit->textCursor();
        // The anchor is compared too, because the same selected text can have the cursor at either
        // end, and the next Shift key acts differently.
        expect(cursor.position() == pos && cursor.anchor() == anchor,
               QStringLiteral("cursor %1 anchor %2, expected %3 and %4")
                       .arg(cursor.position())
                       .arg(cursor.anchor())
                       .arg(pos)
                       .arg(anchor));
        return out.join(QStringLiteral("; "));
    }
};

// Translates every text of the dialog's context to "«text»", and notes each request it gets.
class MarkingTranslator : public QTranslator
{
public:
    struct Request
    {
        // Copied out of the raw pointers that translate() receives, so the entries stay readable
        // after the call.
        QByteArray context;
        QString source;
        QByteArray disambiguation;
        int n;
    };
    // Mutable because translate() is a const override and still has to record its calls.
    mutable QList<Request> requests;

    // The base class calls itself empty while no translation file is loaded, and
    // installTranslator() returns false for an empty translator, which would fail the test's
    // check.
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // A null string tells Qt that there is no translation here, so the toolkit's own texts
        // pass through unmarked and are not recorded.
        if (qstrcmp(context, "QWDlgManual") != 0)
            return QString();
        // A null disambiguation becomes a null QByteArray, which compares equal to the empty one
        // the test expects.
        requests.append({ context, QString::fromUtf8(sourceText), QByteArray(disambiguation), n });
        return QStringLiteral("«%1»").arg(QString::fromUtf8(sourceText));
    }
};

} // namespace

// Qt Test runs the private slots as test cases in the order declared here. A slot whose name ends
// in _data is not a case itself: it fills the table of rows for the slot without the suffix, which
// then runs once per row.
class tst_QWDlgManual : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void layout();
    void labelsFit();
    void initialState();
    void styleCheckBoxes_data();
    void styleCheckBoxes();
    void styleSlotsTakeTheirArgument_data();
    void styleSlotsTakeTheirArgument();
    void colour_data();
    void colour();
    void clear_data();
    void clear();
    void closing_data();
    void closing();
    void metaObject();
    void translation_data();
    void translation();
    void randomActions_data();
    void randomActions();
    void extremeInput_data();
    void extremeInput();
};

void tst_QWDlgManual::window()
{
    // Compared with a bare QDialog further down, so the expected window flags come from the
    // toolkit in use and are not spelled out here.
    Fixture f;
    QCOMPARE(f.dlg.windowTitle(), Title);
    QCOMPARE(f.dlg.minimumSize(), QSize(440, 320));
    QCOMPARE(f.dlg.maximumSize(), QSize(440, 320));
    QCOMPARE(f.dlg.windowFlags(), QDialog().windowFlags());
    // Has to come before the steps with windowHandle(): showing the dialog creates the native
    // window and lets showEvent() connect its size signals.
    QVERIFY(f.show());
    QCOMPARE(f.dlg.size(), QSize(440, 320));
    QVERIFY(!f.dlg.isModal());

    // Through the widget both requests are clamped at once by the minimum and maximum size, so the
    // size can be compared without waiting.
    f.dlg.resize(800, 600);
    QCOMPARE(f.dlg.size(), QSize(440, 320));
    f.dlg.resize(100, 100);
    QCOMPARE(f.dlg.size(), QSize(440, 320));

    // As a compositor sizes the window (Qt 6 on Wayland passes its size on as is).
    for (const QSize &asked : { QSize(800, 600), QSize(220, 160) }) {
        // Resizing the QWindow goes past the widget's limits. The dialog has to notice the change
        // and resize the window back, which may take a few turns of the event loop, hence the
        // retrying comparisons. One size is too large, the other too small.
        f.dlg.windowHandle()->resize(asked);
        QTRY_COMPARE(f.dlg.size(), QSize(440, 320));
        QTRY_COMPARE(f.dlg.windowHandle()->size(), QSize(440, 320));
    }
}

void tst_QWDlgManual::layout()
{
    Fixture f;
    auto outer = qobject_cast<QVBoxLayout *>(f.dlg.layout());
    QVERIFY(outer);
    // Checked before the items are used, because itemAt() returns null beyond the last one and the
    // lines below dereference its result.
    QCOMPARE(outer->count(), 4);
    for (int i = 0; i < outer->count(); ++i)
        QCOMPARE(outer->stretch(i), 0);

    QCOMPARE(describeRow(outer->itemAt(0)->layout()),
             QStringList({ "QCheckBox:" + Bold, "QCheckBox:" + Italic, "QCheckBox:" + Under }));
    QCOMPARE(describeRow(outer->itemAt(1)->layout()),
             QStringList(
                     { "QRadioButton:" + Black, "QRadioButton:" + Red, "QRadioButton:" + Blue }));
    QCOMPARE(describe(outer->itemAt(2)), QStringLiteral("QPlainTextEdit"));
    QCOMPARE(describeRow(outer->itemAt(3)->layout()),
             QStringList({ "QPushButton:" + Ok, "QPushButton:" + Clear, "stretch",
                           "QPushButton:" + Quit }));
    // The comparison above has passed, so describeRow() found a horizontal box layout here and the
    // cast holds. The loop includes the spacer, which was added with a stretch of 0.
    auto buttonRow = static_cast<QBoxLayout *>(outer->itemAt(3)->layout());
    for (int i = 0; i < buttonRow->count(); ++i)
        QCOMPARE(buttonRow->stretch(i), 0);

    // The dialog owns exactly the ten controls, and nothing else is a widget of its own.
    const QList<QWidget *> children
            = f.dlg.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // The nine labelled buttons and the editor. They are direct children because widgets in nested
    // layouts belong to the widget that carries the outer layout.
    QCOMPARE(int(children.size()), 10);

    // With the toolkit's size policies the editor takes the free height, and Exit sits at the
    // right end of its row.
    QVERIFY(f.show());
    QVERIFY(f.edit->height() > f.button(Bold)->height() * 3);
    // The spacer between the two must take up the spare width, so the gap has to be wider than
    // ordinary layout spacing.
    QVERIFY(f.button(Quit)->geometry().left() > f.button(Clear)->geometry().right() + 50);
}

// Every label is whole in the fixed window: no control got less room than it asks for. Run
// again on a real X server with twice the font resolution (QT_FONT_DPI=192), where the fonts
// grow and the window does not.
void tst_QWDlgManual::labelsFit()
{
    Fixture f;
    QVERIFY(f.show());
    for (const QString &label : Labels) {
        QAbstractButton *b = f.button(label);
        QVERIFY(b);
        // The size hint already allows for the label in the current font and style, so the test
        // needs no pixel numbers of its own.
        QVERIFY2(b->width() >= b->sizeHint().width() && b->height() >= b->sizeHint().height(),
                 qPrintable(QStringLiteral("%1 is %2x%3 and needs %4x%5")
                                    .arg(label)
                                    .arg(b->width())
                                    .arg(b->height())
                                    .arg(b->sizeHint().width())
                                    .arg(b->sizeHint().height())));
        // The button's geometry is relative to its parent, the dialog, so it can be compared with
        // the dialog's rectangle as it is.
        QVERIFY(f.dlg.rect().contains(b->geometry()));
    }
    // The editor keeps room for at least one line of its text.
    QVERIFY(f.edit->viewport()->height() >= QFontMetrics(f.edit->font()).height());
}

void tst_QWDlgManual::initialState()
{
    Fixture f;
    QVERIFY(f.edit);
    // Before it is shown: on show the toolkit itself makes the first button the default.
    for (const QString &label : { Ok, Clear, Quit }) {
        auto b = qobject_cast<QPushButton *>(f.button(label));
        QVERIFY(b);
        QVERIFY2(!b->isDefault(), qPrintable(label));
    }
    QVERIFY(f.show());

    QVERIFY(f.checked(Black));
    QVERIFY(!f.checked(Red));
    QVERIFY(!f.checked(Blue));
    for (const QString &label : { Bold, Italic, Under })
        QVERIFY2(!f.checked(label), qPrintable(label));

    // Real content, not a placeholder.
    QCOMPARE(f.edit->toPlainText(), SampleText);
    QVERIFY(f.edit->placeholderText().isEmpty());

    // A bare editor supplies the platform's default family and text colour, so neither is written
    // into the test.
    const QPlainTextEdit plain;
    const QFont font = f.edit->font();
    QCOMPARE(font.pointSize(), 20);
    QCOMPARE(font.family(), plain.font().family());
    QCOMPARE(int(font.weight()), int(QFont::Normal));
    QCOMPARE(font.style(), QFont::StyleNormal);
    QVERIFY(!font.underline());
    // The document keeps its own default font, which must have followed the size set on the
    // widget.
    QCOMPARE(f.edit->document()->defaultFont().pointSize(), 20);

    // No slot ran while the dialog was built: the editor's palette was never set.
    QVERIFY(!f.edit->testAttribute(Qt::WA_SetPalette));
    QCOMPARE(f.edit->palette().color(QPalette::Text), plain.palette().color(QPalette::Text));
}

void tst_QWDlgManual::styleCheckBoxes_data()
{
    // The labels are clicked from left to right, and the three flags give the state after the last
    // click.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");

    QTest::newRow("bold") << QStringList { Bold } << true << false << false;
    QTest::newRow("italic") << QStringList { Italic } << false << true << false;
    QTest::newRow("underline") << QStringList { Under } << false << false << true;
    QTest::newRow("bold on and off") << QStringList { Bold, Bold } << false << false << false;
    QTest::newRow("italic on and off") << QStringList { Italic, Italic } << false << false << false;
    QTest::newRow("underline on and off")
            << QStringList { Under, Under } << false << false << false;
    QTest::newRow("all three") << QStringList { Bold, Italic, Under } << true << true << true;
    // Here bold goes on, then italic, then underline, and the last click takes bold off again.
    // Italic and underline survive only if each slot changes its one attribute on the editor's
    // current font. The next two rows do the same for the other attributes.
    QTest::newRow("all three, bold undone")
            << QStringList { Bold, Italic, Under, Bold } << false << true << true;
    QTest::newRow("all three, italic undone")
            << QStringList { Under, Italic, Bold, Italic } << true << false << true;
    QTest::newRow("all three, underline undone")
            << QStringList { Italic, Under, Bold, Under } << true << true << false;
    QTest::newRow("bold off after italic came and went")
            << QStringList { Bold, Italic, Italic, Bold } << false << false << false;
    // The colour slots work on the palette and the style slots on the font, so mixing the clicks
    // must leave bold and italic on.
    QTest::newRow("colours in between do not touch the font")
            << QStringList { Bold, Red, Italic, Blue, Black } << true << true << false;
}

void tst_QWDlgManual::styleCheckBoxes()
{
    QFETCH(QStringList, clicks);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);

    Fixture f;
    QVERIFY(f.show());
    // Taken once the dialog is shown, as the reference for the attributes that no click may
    // change.
    const QFont initial = f.edit->font();
    f.clickAll(clicks);

    QCOMPARE(f.checked(Bold), bold);
    QCOMPARE(f.checked(Italic), italic);
    QCOMPARE(f.checked(Under), underline);

    // What the editor lays out, not only what it was told.
    const QFont font = f.edit->document()->defaultFont();
    QCOMPARE(f.edit->font(), font);
    QCOMPARE(int(font.weight()), int(bold ? QFont::Bold : QFont::Normal));
    QCOMPARE(font.style(), italic ? QFont::StyleItalic : QFont::StyleNormal);
    QCOMPARE(font.underline(), underline);

    // Everything else is carried along.
    QCOMPARE(font.pointSize(), 20);
    QCOMPARE(font.family(), initial.family());
    QCOMPARE(font.strikeOut(), initial.strikeOut());
    QCOMPARE(font.overline(), initial.overline());
    QCOMPARE(font.stretch(), initial.stretch());
    QCOMPARE(f.edit->toPlainText(), SampleText);
}

void tst_QWDlgManual::styleSlotsTakeTheirArgument_data()
{
    // The slot's bare name, without its argument list, as invokeMethod() takes it.
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QString>("label");

    QTest::newRow("bold") << QByteArray("on_chkBoxBold") << Bold;
    QTest::newRow("italic") << QByteArray("on_chkBoxItalic") << Italic;
    QTest::newRow("underline") << QByteArray("on_chkBoxUnder") << Under;
}

// The slots follow their argument, not their check box, which stays unticked here.
void tst_QWDlgManual::styleSlotsTakeTheirArgument()
{
    QFETCH(QByteArray, slot);
    QFETCH(QString, label);

    Fixture f;
    const QFont plain = f.edit->font();
    // True for any of the three styles, so one check serves each row.
    auto styled = [&](const QFont &font) {
        return font.weight() == int(QFont::Bold) || font.style() == QFont::StyleItalic
                || font.underline();
    };

    // Returns false when no slot of that name takes a bool, so a renamed slot fails here.
    QVERIFY(QMetaObject::invokeMethod(&f.dlg, slot.constData(), Q_ARG(bool, true)));
    QVERIFY(styled(f.edit->font()));
    QVERIFY(!f.checked(label));
    QCOMPARE(f.edit->font().pointSize(), 20);

    QVERIFY(QMetaObject::invokeMethod(&f.dlg, slot.constData(), Q_ARG(bool, false)));
    // Compares the whole font, so undoing the style must bring back everything the editor started
    // with.
    QCOMPARE(f.edit->font(), plain);
}

void tst_QWDlgManual::colour_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("selected");
    // Invalid: the palette must never have been set.
    QTest::addColumn<QColor>("expected");

    QTest::newRow("red") << QStringList { Red } << Red << QColor(0xff, 0, 0);
    QTest::newRow("blue") << QStringList { Blue } << Blue << QColor(0, 0, 0xff);
    QTest::newRow("red then blue") << QStringList { Red, Blue } << Blue << QColor(0, 0, 0xff);
    QTest::newRow("blue then red") << QStringList { Blue, Red } << Red << QColor(0xff, 0, 0);
    // Black chosen after red is an explicit colour, so the row expects a valid black. The row that
    // only clicks black expects an invalid one: the button was checked already, nothing toggled
    // and the palette was never set.
    QTest::newRow("red then black") << QStringList { Red, Black } << Black << QColor(0, 0, 0);
    QTest::newRow("blue then black") << QStringList { Blue, Black } << Black << QColor(0, 0, 0);
    QTest::newRow("red clicked again stays red")
            << QStringList { Red, Red } << Red << QColor(0xff, 0, 0);
    QTest::newRow("blue clicked again stays blue")
            << QStringList { Blue, Blue } << Blue << QColor(0, 0, 0xff);
    QTest::newRow("black clicked while black changes nothing")
            << QStringList { Black } << Black << QColor();
    QTest::newRow("bold does not touch the colour") << QStringList { Bold } << Black << QColor();
}

void tst_QWDlgManual::colour()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, selected);
    QFETCH(QColor, expected);

    Fixture f;
    QVERIFY(f.show());
    const QPalette initial = f.edit->palette();
    f.clickAll(clicks);

    // Exactly one colour is chosen, and a click on the chosen one cannot undo it.
    for (const QString &label : { Black, Red, Blue })
        QCOMPARE(f.checked(label), label == selected);

    // Rows with an invalid colour end here: the palette must be untouched, and there is no brush
    // to compare.
    if (!expected.isValid()) {
        QVERIFY(!f.edit->testAttribute(Qt::WA_SetPalette));
        QCOMPARE(f.edit->palette(), initial);
        return;
    }
    // The same colour whether the window is active, inactive (lost focus) or disabled.
    for (QPalette::ColorGroup group : Groups) {
        const QBrush brush = f.edit->palette().brush(group, QPalette::Text);
        QCOMPARE(brush.color(), expected);
        QCOMPARE(brush.style(), Qt::SolidPattern);
        // Only the editable text's colour changes.
        QCOMPARE(f.edit->palette().brush(group, QPalette::WindowText),
                 initial.brush(group, QPalette::WindowText));
        QCOMPARE(f.edit->palette().brush(group, QPalette::Base),
                 initial.brush(group, QPalette::Base));
    }
}

void tst_QWDlgManual::clear_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("clicks");
    // The toggles the Clear click itself sets off, in order.
    QTest::addColumn<QStringList>("toggles");
    QTest::addColumn<bool>("blackened");

    // Setting a button to the state it already has emits nothing, so Clear on a fresh dialog
    // toggles no control and leaves the palette alone.
    QTest::newRow("fresh dialog") << QString() << QStringList() << QStringList() << false;
    QTest::newRow("bold") << QString() << QStringList { Bold } << QStringList { Bold + " off" }
                          << false;
    QTest::newRow("red") << QString() << QStringList { Red }
                         << QStringList { Red + " off", Black + " on" } << true;
    QTest::newRow("blue") << QString() << QStringList { Blue }
                          << QStringList { Blue + " off", Black + " on" } << true;
    // The two clicks have already set an explicit black, so Clear toggles nothing here and yet the
    // text counts as blackened.
    QTest::newRow("red then black")
            << QString() << QStringList { Red, Black } << QStringList() << true;
    // The expected order is that of Clear's own code, not of the clicks: first the colour, then
    // bold, italic and underline. Checking black makes the exclusive blue button go off before
    // black reports that it is on.
    QTest::newRow("full styling in blue")
            << QString() << QStringList { Under, Blue, Italic, Bold }
            << QStringList { Blue + " off", Black + " on", Bold + " off", Italic + " off",
                             Under + " off" }
            << true;
    QTest::newRow("typed text is kept")
            << QStringLiteral("Hello, world") << QStringList { Bold, Red }
            << QStringList { Red + " off", Black + " on", Bold + " off" } << true;
}

void tst_QWDlgManual::clear()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, toggles);
    QFETCH(bool, blackened);

    Fixture f;
    QVERIFY(f.show());
    const QFont initialFont = f.edit->font();
    const QPalette initialPalette = f.edit->palette();
    if (!typed.isEmpty()) {
        f.edit->setFocus();
        // The cursor of a new dialog stands before the sample text. Moving it to the end makes the
        // result the sample text followed by what was typed.
        QTest::keyClick(f.edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(f.edit, typed);
        QCOMPARE(f.edit->toPlainText(), SampleText + typed);
    }
    f.clickAll(clicks);
    const QString text = f.edit->toPlainText();
    // Drops the toggles caused by the preparing clicks, so that only those set off by Clear are
    // compared.
    f.toggles.clear();

    f.click(Clear);

    QCOMPARE(f.toggles, toggles);
    QVERIFY(f.checked(Black));
    for (const QString &label : { Red, Blue, Bold, Italic, Under })
        QVERIFY2(!f.checked(label), qPrintable(label));
    QCOMPARE(f.edit->font(), initialFont);
    QCOMPARE(f.edit->document()->defaultFont(), initialFont);
    QCOMPARE(f.edit->toPlainText(), text);

    if (blackened) {
        for (QPalette::ColorGroup group : Groups)
            QCOMPARE(f.edit->palette().color(group, QPalette::Text), QColor(Qt::black));
    } else {
        QVERIFY(!f.edit->testAttribute(Qt::WA_SetPalette));
        QCOMPARE(f.edit->palette(), initialPalette);
    }
}

void tst_QWDlgManual::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");

    // OK calls accept(). The other three ways all end as a rejection, since closing a visible
    // QDialog counts as rejecting it.
    QTest::newRow("OK") << Ok << int(QDialog::Accepted);
    QTest::newRow("Exit") << Quit << int(QDialog::Rejected);
    QTest::newRow("Esc") << QStringLiteral("Esc") << int(QDialog::Rejected);
    QTest::newRow("window close") << QStringLiteral("close") << int(QDialog::Rejected);
}

void tst_QWDlgManual::closing()
{
    QFETCH(QString, how);
    QFETCH(int, result);

    Fixture f;
    QVERIFY(f.show());
    // Turns null if the dialog is deleted, which the last check uses to show that closing left the
    // object alive.
    QPointer<QWDlgManual> dlg = &f.dlg;
    QSignalSpy finished(dlg.data(), &QDialog::finished);

    // Close from inside the application's own event loop, as the program runs: closing the
    // only window must end that loop with status 0.
    QTimer::singleShot(0, &f.dlg, [&]() {
        if (how == "Esc") {
            f.edit->setFocus();
            // The key goes to the editor, as it would while the user types. The dialog gets to see
            // it only if the editor passes it on to its parent.
            QTest::keyClick(f.edit, Qt::Key_Escape);
        } else if (how == "close") {
            f.dlg.close();
        } else {
            f.click(how);
        }
    });
    // If closing does not end the event loop, this ends it after 10 seconds with status 99, and
    // the comparison with 0 fails instead of the run hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, []() { QCoreApplication::exit(99); });
    guard.start(10000);
    QCOMPARE(QApplication::exec(), 0);

    // One close must report its result exactly once.
    QCOMPARE(int(finished.count()), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), result);
    QCOMPARE(f.dlg.result(), result);
    QVERIFY(!f.dlg.isVisible());
    // Closed, not destroyed: that is left to its owner.
    QVERIFY(dlg);
}

void tst_QWDlgManual::metaObject()
{
    QWDlgManual dlg;
    const QMetaObject *mo = dlg.metaObject();
    QCOMPARE(mo->className(), "QWDlgManual");
    QCOMPARE(mo->superClass(), &QDialog::staticMetaObject);

    const QList<QByteArray> slotsInOrder
            = { "on_chkBoxUnder(bool)", "on_chkBoxItalic(bool)", "on_chkBoxBold(bool)",
                "on_BtnCancel()", "setTextColor()" };
    // Subtracting the offset leaves the methods this class adds itself. Making a helper such as
    // keepFixedSize() a slot or invokable would change the count and fail here.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), int(slotsInOrder.size()));
    for (int i = 0; i < slotsInOrder.size(); ++i) {
        const QMetaMethod method = mo->method(mo->methodOffset() + i);
        QCOMPARE(method.methodSignature(), slotsInOrder.at(i));
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Public);
        QCOMPARE(method.returnType(), int(QMetaType::Void));
    }
    // A count equal to the offset means the class adds nothing of that kind to what it inherits.
    QCOMPARE(mo->propertyCount(), mo->propertyOffset());
    QCOMPARE(mo->enumeratorCount(), mo->enumeratorOffset());
    QCOMPARE(mo->classInfoCount(), mo->classInfoOffset());

    QCOMPARE(dlg.qt_metacast("QWDlgManual"), static_cast<void *>(&dlg));
    // The dialog is cast to its base class before the conversion to void, because the result must
    // be the address of the QDialog part.
    QCOMPARE(dlg.qt_metacast("QDialog"), static_cast<void *>(static_cast<QDialog *>(&dlg)));
    QCOMPARE(dlg.qt_metacast("QWDlgManualX"), nullptr);
    QCOMPARE(dlg.qt_metacast(nullptr), nullptr);
    QObject *object = &dlg;
    QCOMPARE(qobject_cast<QWDlgManual *>(object), &dlg);
}

void tst_QWDlgManual::translation_data()
{
    QTest::addColumn<QString>("label");
    for (const QString &label : Labels)
        QTest::newRow(qPrintable(label)) << label;
}

// Each label asks the translator, in the dialog's own context; the title and the sample text
// never do.
void tst_QWDlgManual::translation()
{
    QFETCH(QString, label);
    MarkingTranslator translator;
    // Must precede the Fixture, whose dialog translates its labels while it is being built.
    QVERIFY(qApp->installTranslator(&translator));
    Fixture f;
    // The buttons keep the text they were given, so the marks stay visible. Removing the
    // translator now limits the recorded requests to the construction of the dialog.
    qApp->removeTranslator(&translator);

    QAbstractButton *translated = f.button("«" + label + "»");
    QVERIFY2(translated, "no control shows the translated label");
    QVERIFY(!f.button(label));

    int asked = 0;
    for (const MarkingTranslator::Request &r : translator.requests) {
        if (r.source == label) {
            ++asked;
            // A plain tr() call passes neither a disambiguation nor a number, which arrive as null
            // and -1.
            QCOMPARE(r.disambiguation, QByteArray());
            QCOMPARE(r.n, -1);
        }
        QVERIFY2(r.source != Title && r.source != SampleText,
                 qPrintable(r.source + " went through the translator"));
    }
    QCOMPARE(asked, 1);
    QCOMPARE(f.dlg.windowTitle(), Title);
    QCOMPARE(f.edit->toPlainText(), SampleText);
}

void tst_QWDlgManual::randomActions_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("count");

    for (quint32 seed : { 1u, 2u, 3u, 4u, 5u })
        QTest::addRow("seed %u", seed) << seed << (heavyRows() ? 10000 : 500);
    // A longer soak: QUILLMARK_SOAK_SEED=N [QUILLMARK_SOAK_ACTIONS=M].
    bool ok = false;
    // The flag is false when the variable is unset or is not a whole number, and then no soak row
    // is added. With 12 the row is called "soak seed 12".
    const quint32 soakSeed = qEnvironmentVariable("QUILLMARK_SOAK_SEED").toUInt(&ok);
    if (ok) {
        // Yields 0 when unset or unreadable. That, like a negative number, falls back to 1,000,000
        // actions.
        const int count = qEnvironmentVariableIntValue("QUILLMARK_SOAK_ACTIONS");
        QTest::addRow("soak seed %u", soakSeed) << soakSeed << (count > 0 ? count : 1000000);
    }
}

// Random user actions on a live dialog, each followed by a comparison with the model. On a
// difference it reports the seed and the actions up to the first one that went wrong.
void tst_QWDlgManual::randomActions()
{
    QFETCH(quint32, seed);
    QFETCH(int, count);

    Fixture f;
    QVERIFY(f.show());
    const QFont initialFont = f.edit->font();
    const QPalette initialPalette = f.edit->palette();
    const QVector<Model::Action> actions = Model::randomActions(seed, count);
    Model model;
    // Checks the starting point first, so that a wrong initial state is not blamed on the first
    // action.
    QString wrong = model.mismatch(f, initialFont, initialPalette);
    QVERIFY2(wrong.isEmpty(), qPrintable("before any action: " + wrong));

    for (int i = 0; i < actions.size(); ++i) {
        // The dialog and the model each take the same action before they are compared. The test
        // stops at the first mismatch, because later ones could merely follow from it.
        Model::perform(f, actions.at(i));
        model.apply(actions.at(i));
        wrong = model.mismatch(f, initialFont, initialPalette);
        if (!wrong.isEmpty()) {
            // Includes the failing action itself, so with i = 4 five actions are listed.
            QStringList prefix;
            for (int j = 0; j <= i; ++j)
                prefix << Model::describe(actions.at(j));
            QFAIL(qPrintable(QStringLiteral("seed %1, action %2 of %3: %4\nfailing prefix (%5 "
                                            "actions): %6")
                                     .arg(seed)
                                     .arg(i + 1)
                                     .arg(actions.size())
                                     .arg(wrong)
                                     .arg(i + 1)
                                     .arg(prefix.join(QStringLiteral(", ")))));
        }
    }
}

void tst_QWDlgManual::extremeInput_data()
{
    QTest::addColumn<QString>("text");

    if (heavyRows()) {
        const int tenMegabytes = 10 * 1024 * 1024;
        const QString line
                = QStringLiteral("The quick brown fox 敏捷的棕色狐狸 jumps over the lazy dog.\n");
        // The size is counted in UTF-8 bytes. A line has 67, so 10,485,760 / 67 gives 156,503, and
        // the added 1 brings the text to 10,485,768 bytes, just past the target.
        QTest::newRow("10 MB in short lines")
                << line.repeated(tenMegabytes / line.toUtf8().size() + 1);
        // Contains no line break, so the repeated text forms a single paragraph.
        const QString words = QStringLiteral("one long line 一行 ");
        QTest::newRow("one 10 MB line") << words.repeated(tenMegabytes / words.toUtf8().size() + 1);
    }
    // These characters take two UTF-16 units each, and neither half may be lost or altered.
    QTest::newRow("outside the Basic Multilingual Plane")
            << QStringLiteral("😀 𝄞 𠀀𠀁 🀄 𝔘𝔫𝔦𝔠𝔬𝔡𝔢 end");
    // The marks are separate code points after their base letters. They must come back that way,
    // with no merging into precomposed letters.
    QTest::newRow("combining marks") << QStringLiteral(
            "e\u0301 a\u0308\u0304 n\u0303 Z\u0351\u0352\u0353\u0354 \u0915\u094d\u0937");
    QTest::newRow("right to left")
            << QStringLiteral("שלום עולם, مرحبا بالعالم, mixed עם English 123");
    const QString family = QStringLiteral("👨\u200d👩\u200d👧");
    QTest::newRow("zero-width joiners")
            << family + QStringLiteral(" a\u200db c\u200cd \u2060 🏳\ufe0f\u200d🌈");
    // Tab, escape, delete and the rest must come back as the same code points, neither dropped nor
    // replaced by spaces.
    QTest::newRow("control characters")
            << QStringLiteral("tab\there \u0001\u0007\u001b[0m\u007f\u0085 bell\u0008 end");
}

// Whatever the user pastes stays exactly as it was, through every restyling.
void tst_QWDlgManual::extremeInput()
{
    QFETCH(QString, text);

    Fixture f;
    QVERIFY(f.show());
    // Compared as bytes, so two texts that look alike but differ in their code points count as
    // different.
    const QByteArray expected = text.toUtf8();
    // Selecting everything first lets the paste replace the sample text. Otherwise it would be
    // inserted in front of it.
    QTest::keyClick(f.edit, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
    QString wrong = firstDifference(f.edit->toPlainText().toUtf8(), expected);
    QVERIFY2(wrong.isEmpty(), qPrintable("after the paste: " + wrong));

    f.clickAll({ Bold, Italic, Under, Red });
    // The document's default font is what the text is laid out with, so this shows that the
    // styling reached the document and not just the widget.
    const QFont styled = f.edit->document()->defaultFont();
    QCOMPARE(int(styled.weight()), int(QFont::Bold));
    QCOMPARE(styled.style(), QFont::StyleItalic);
    QVERIFY(styled.underline());
    QCOMPARE(styled.pointSize(), 20);
    QCOMPARE(f.textColor(QPalette::Active), QColor(Qt::red));
    wrong = firstDifference(f.edit->toPlainText().toUtf8(), expected);
    QVERIFY2(wrong.isEmpty(), qPrintable("after styling: " + wrong));

    // Red is chosen at this point, so Clear switches to black and sets an explicit colour, which
    // is why exact black is expected below.
    f.click(Clear);
    const QFont plain = f.edit->document()->defaultFont();
    QCOMPARE(int(plain.weight()), int(QFont::Normal));
    QCOMPARE(plain.style(), QFont::StyleNormal);
    QVERIFY(!plain.underline());
    QCOMPARE(f.textColor(QPalette::Active), QColor(Qt::black));
    wrong = firstDifference(f.edit->toPlainText().toUtf8(), expected);
    QVERIFY2(wrong.isEmpty(), qPrintable("after Clear: " + wrong));
}

// Creates the QApplication that widgets need and runs the test slots. The generated .moc file has
// to be included after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(tst_QWDlgManual)
#include "tst_qwdlgmanual.moc"
