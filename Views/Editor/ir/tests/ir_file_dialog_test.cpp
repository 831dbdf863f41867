// The file dialog "Import IR" opens, in the editor's window: in the window's
// language (Qt's own texts, the kinds of entry, the dates) and in the
// window's dark colours, not the stock light look.
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "Views/Editor/ir/IrImportFlow.h"
#include "dialog/AppFileDialog.h"
#include "res/AppPreferences.h"
#include "res/VNFonts.h"
#include "res/VNLocalizations.h"
#include "vn_components_package/AppStyle.h"

namespace {

bool hasChinese(const QString& s)
{
    // One character in the range is enough, so a text that mixes Chinese with Latin letters or a
    // shortcut still counts as Chinese.
    for (QChar c : s)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// Lightness of a colour, 0 (black) to 255 (white).
int lightness(QRgb c) { return QColor(c).lightness(); }

// Filled by the opened hook while the dialog exists and checked after the import flow returns. The
// defaults are chosen so that a value the hook never reached fails its check.
struct Seen {
    bool shown = false;
    bool ownDialog = false;
    bool overTheWindow = false;
    QString lookIn, fileName, fileType, open, cancel, nameHeader, dateHeader;
    QString folderKind, fileDate, fileSize;
    QColor background;
    QRgb cornerPixel = 0;
    QRgb listPixel = 0;
    QRgb textPixelMax = 0;  // the lightest pixel of the list: its text
    bool listed = false;
};

struct Look {
    const char* locale;
    int fontChoice;  // 0 largest, 2 smallest
};

// Each run gets its own preference store in a temporary folder, so the import folder set by the
// test stays out of the next run.
class IrFileDialog : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_TRUE(store.isValid());
        AppPreferences::openStore(store.path());
        AppStyle::install();
        AppStartup::installFonts();
    }
    void TearDown() override
    {
        // The hook's lambda refers to locals of the test body, so it must not stay installed after
        // the test. Language and font size are process-wide and are put back for the next run.
        AppFileDialog::setOpenedHook({});
        AppStartup::setLanguage(QStringLiteral("en_US"));
        VNFonts::applyFontSizeChoice(1);
        AppPreferences::closeStore();
    }
    // Destroyed with the fixture, after TearDown has closed the store inside it.
    QTemporaryDir store;
};

TEST_P(IrFileDialog, ShowsTheWindowsLanguageAndColours)
{
    const QString locale = QString::fromLatin1(GetParam().locale);
    const bool zh = locale == QLatin1String("zh_CN");
    AppStartup::setLanguage(locale);
    VNFonts::applyFontSizeChoice(GetParam().fontChoice);

    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("kits")));
    const QString wav = files.filePath(QStringLiteral("room.wav"));
    {
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64, '\0'));
    }
    // Day and month are both below 13, so swapping them would give a valid but different text. The
    // afternoon hour also tells a 12-hour clock from a 24-hour one.
    const QDateTime modified(QDate(2024, 3, 5), QTime(14, 7));
    {
        QFile f(wav);
        // The time is set through a second handle, after the first has flushed and closed, so the
        // write cannot replace it. ReadWrite does not truncate, which keeps the size at 64 bytes.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    AppPreferences::instance().setIrImportFolder(files.path());

    AppWindow window;
    window.resize(1300, 740);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    Seen seen;
    const QString dir = qEnvironmentVariable("VN_TEST_BIN_DIR") + QStringLiteral("/../artifacts");
    // The screenshots are for looking at; no check below depends on them being saved.
    QDir().mkpath(dir);
    AppFileDialog::setOpenedHook([&](QFileDialog* d) {
        seen.shown = true;
        // With this option set Qt draws the dialog itself, which is also what makes the child
        // widgets searched for below exist.
        seen.ownDialog = d->testOption(QFileDialog::DontUseNativeDialog);
        seen.overTheWindow = d->parentWidget() && d->parentWidget()->window() == &window;
        auto label = [d](const char* name) {
            const auto* l = d->findChild<QLabel*>(QLatin1String(name));
            return l ? l->text() : QString();
        };
        seen.lookIn = label("lookInLabel");
        seen.fileName = label("fileNameLabel");
        seen.fileType = label("fileTypeLabel");
        if (auto* box = d->findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* b : box->buttons()) {
                // The buttons are told apart by role, because their texts are what the test is
                // checking.
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    seen.open = b->text();
                else if (box->buttonRole(b) == QDialogButtonBox::RejectRole)
                    seen.cancel = b->text();
            }
        }
        // Only the detail view shows the size, kind and date columns with their headers.
        d->setViewMode(QFileDialog::Detail);
        auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* model = d->findChild<QFileSystemModel*>();
        if (tree && model) {
            // What the view shows of an entry of the file model (through the
            // dialog's proxy, when it has one).
            const auto shown = [&](const QString& path, int column) {
                // An index belongs to the model that made it, so the file model's index must be
                // mapped before it is used as one of the view's. Columns are 0 name, 1 size, 2
                // kind and 3 date.
                const QModelIndex source = model->index(path);
                const auto* proxy = qobject_cast<const QAbstractProxyModel*>(tree->model());
                return (proxy ? proxy->mapFromSource(source) : source).siblingAtColumn(column);
            };
            const QString kits = files.filePath(QStringLiteral("kits"));
            // The folder is read on a worker: wait for both entries.
            seen.listed = QTest::qWaitFor(
                [&] {
                    return shown(wav, 0).isValid() && shown(kits, 0).isValid() &&
                           !shown(wav, 3).data().toString().isEmpty();
                },
                3000);
            // These are read even when the wait ran out; the texts may then be empty, and the
            // listed flag reports the cause.
            seen.folderKind = shown(kits, 2).data().toString();
            seen.fileDate = shown(wav, 3).data().toString();
            seen.fileSize = shown(wav, 1).data().toString();
            seen.nameHeader = tree->model()->headerData(0, Qt::Horizontal).toString();
            seen.dateHeader = tree->model()->headerData(3, Qt::Horizontal).toString();
        }
        // Lets the event loop paint the listed entries before the pictures are taken.
        QTest::qWait(50);
        seen.background = d->palette().color(QPalette::Window);
        const QImage shot = d->grab().toImage();
        shot.save(dir + QStringLiteral("/ir_file_dialog_%1_font%2.png").arg(locale).arg(GetParam().fontChoice));
        // Three pixels in from the left and bottom edges lies in the dialog's margin, where no
        // child widget covers the background.
        seen.cornerPixel = shot.pixel(3, shot.height() - 3);
        if (tree) {
            const QImage list = tree->viewport()->grab().toImage();
            // Near the bottom middle of the viewport, below the two short rows, so this pixel is
            // the list's background and not text.
            seen.listPixel = list.pixel(list.width() / 2, list.height() - 4);
            // Where the glyphs fall depends on font and language, so the whole picture is searched
            // for its lightest pixel, starting from black.
            for (int y = 0; y < list.height(); ++y)
                for (int x = 0; x < list.width(); ++x)
                    if (lightness(list.pixel(x, y)) > lightness(seen.textPixelMax))
                        seen.textPixelMax = list.pixel(x, y);
        }
        // Closes the dialog without a pick, so the 64 zero bytes in the file are never put to the
        // import.
        d->reject();
    });
    IrImportFlow::start(&window);

    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.ownDialog) << "the platform's dialog keeps the platform's language and colours";
    EXPECT_TRUE(seen.overTheWindow);
    EXPECT_TRUE(seen.listed) << "the folder's entries were listed";

    // Texts: Qt's own ones, the kind of a folder and the column headers in
    // the window's language; the date as the window's locale writes it.
    const QString words[] = {seen.lookIn, seen.fileName, seen.fileType, seen.open,      seen.cancel,
                             seen.nameHeader, seen.dateHeader, seen.folderKind};
    // The comparison works both ways: an English text left in the Chinese run fails, and so does a
    // Chinese text in the English run.
    for (const QString& w : words) {
        EXPECT_FALSE(w.isEmpty());
        EXPECT_EQ(hasChinese(w), zh) << w.toStdString();
    }
    EXPECT_EQ(seen.folderKind.toStdString(), zh ? "文件夹" : "Folder");
    // Built by hand from the test's parameter and not taken from the window, so a window with the
    // wrong locale cannot agree with itself.
    const QLocale expected = zh ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(seen.fileDate.toStdString(), expected.toString(modified, QLocale::ShortFormat).toStdString());
    EXPECT_EQ(seen.fileSize.toStdString(), expected.formattedDataSize(64).toStdString());

    // Colours: the window's own background, a dark list with light text.
    const QColor windowColour = window.palette().color(QPalette::Window);
    EXPECT_EQ(seen.background.name().toStdString(), windowColour.name().toStdString());
    EXPECT_EQ(QColor(seen.cornerPixel).name().toStdString(), windowColour.name().toStdString());
    // The two limits leave a wide gap: a background of at most 59 against text of at least 151, on
    // the scale of 0 to 255.
    EXPECT_LT(lightness(seen.listPixel), 60) << QColor(seen.listPixel).name().toStdString();
    EXPECT_GT(lightness(seen.textPixelMax), 150);
}

INSTANTIATE_TEST_SUITE_P(Languages, IrFileDialog,
                         ::testing::Values(Look{"zh_CN", 2}, Look{"zh_CN", 0}, Look{"en_US", 2}, Look{"en_US", 0}),
                         [](const ::testing::TestParamInfo<Look>& i) {
                             // Test names may hold only letters, digits and underscores, which the
                             // locale names already satisfy, as in zh_CN_font2.
                             return std::string(i.param.locale) + "_font" + std::to_string(i.param.fontChoice);
                         });

}  // namespace

int main(int argc, char** argv)
{
    // Widgets need an application object, so it is made before the tests run and outlives them
    // all.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
