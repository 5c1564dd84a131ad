// The content search over the files a scan of the committed OS/2 volume found: exactly
// the files that lack the text are reported for hiding, with and without case, across
// the 512 KiB chunk boundary; Abort and the other ways of closing stop the walk.
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <future>
#include <map>
#include <set>

#include "content_search.h"
#include "file_search.h"
#include "fixtures.h"
#include "volume_helpers.h"
#include "window_test_support.h"

using namespace nalo;

namespace {

// What a whole read of the file says, without chunks.
bool Holds(const std::vector<std::uint8_t>& bytes, std::string text, bool matchCase) {
    // A copy, because UpperCaseBytes changes its argument in place and the caller's bytes are
    // needed again for searches with case on.
    std::vector<std::uint8_t> data = bytes;
    if (!matchCase) {
        UpperCaseBytes(data);
        // The text is folded like the data, or a lower case text could never match. Only a to z
        // change, so 'p' (112) becomes 'P' (80), whatever the locale.
        std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    }
    return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

}  // namespace

// Runs the real search dialog over one opened volume and compares its reports with what Holds says
// of the same files. initTestCase fills records_ and contents_ once under the same ids, and the
// tests after it only read them.
class ContentSearchTest : public QObject {
    Q_OBJECT

    testing_support::OpenVolume volume_;
    // Ids count up from 0 in the order of this vector, which the two abort tests rely on when they
    // name the files reached.
    std::vector<SearchRecord> records_;
    std::map<int, std::vector<std::uint8_t>> contents_;

    // Runs a search; the ids the dialog reported not found, and those it reported at all.
    struct Outcome {
        // A file the walk never reached is in neither set; hidden is always a part of searched.
        std::set<int> hidden, searched;
    };
    // `prepare` is called after the reports are connected and before Run(), so a test can hook
    // into the worker or set a timer before the search starts.
    Outcome Search(const std::string& text, bool matchCase, const std::function<void(SProgressDialog&)>& prepare = {}) {
        SProgressDialog dialog(nullptr, volume_.get(), records_, text, matchCase);
        Outcome outcome;
        connect(&dialog, &SProgressDialog::recordSearched, [&](int id, bool found) {
            outcome.searched.insert(id);
            if (!found) outcome.hidden.insert(id);
        });
        if (prepare) prepare(dialog);
        dialog.Run();
        return outcome;
    }

    // The expected answer, worked out from the whole contents without the dialog or its worker.
    std::set<int> Expected(const std::string& text, bool matchCase) {
        std::set<int> hidden;
        for (const auto& [id, bytes] : contents_)
            if (!Holds(bytes, text, matchCase)) hidden.insert(id);
        return hidden;
    }

    // Ties a manifest path to a record through the inode, as the records carry no path here. The
    // path must be in the manifest, since the result of find is dereferenced unchecked; a file the
    // scan missed ends the program.
    int IdOf(const char* path) {
        const std::uint32_t inode = fixtures::LoadManifest("jfs-os2.img").find(path)->inode;
        for (const SearchRecord& record : records_)
            if (record.inode == inode) return record.id;
        qFatal("%s not found by the scan", path);
    }

private slots:
    void initTestCase() {
        QCOMPARE(volume_.open(fixtures::ImagePath("jfs-os2.img")), 0u);
        int id = 0;
        for (const FileEntry& entry : testing_support::FindAll(volume_.get(), 0)) {
            // Skipped before an id is given out, so the ids have no gaps.
            if (entry.attributes & FILE_ATTR_DIRECTORY) continue;
            records_.push_back({id, entry.inode, entry.size, {}});
            contents_[id] = testing_support::ReadWholeFile(volume_.get(), entry.inode).bytes;
            ++id;
        }
        QVERIFY(records_.size() >= 6);
        // A file no longer than one chunk would have no boundary for the marker to lie across.
        QVERIFY(contents_[IdOf("/doomed/report.txt")].size() > kSearchChunkSize);
    }

    // Qt Test calls this first and then runs the test of the same name once for each row. `found`
    // is how many files hold the text, or -1 where no number is fixed.
    void hidesExactlyTheFilesThatLackTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("found");
        QTest::newRow("across the chunk boundary") << "Straddling Marker" << true << 1;
        QTest::newRow("across the boundary, other case") << "straddling MARKER" << false << 1;
        QTest::newRow("case on, other case") << "straddling marker" << true << 0;
        QTest::newRow("a line every content file holds") << "000000000000000" << true << -1;
        QTest::newRow("lower case of the picture's header") << "png" << false << 1;
        QTest::newRow("nowhere") << "not on this volume" << false << 0;
    }
    void hidesExactlyTheFilesThatLackTheText() {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(int, found);
        const std::set<int> expected = Expected(text.toStdString(), matchCase);
        // Checks the expectation itself against the row's number before the dialog is tried: with
        // `found` at 1, all records but one must lack the text.
        if (found >= 0) QCOMPARE(static_cast<int>(records_.size() - expected.size()), found);
        const Outcome outcome = Search(text.toStdString(), matchCase);
        QCOMPARE(outcome.hidden, expected);
        // The ids are unique, so equal sizes mean that every file was reported.
        QCOMPARE(outcome.searched.size(), records_.size());
    }

    void abortStopsTheWalkAndHidesOnlyTheFileInHand() {
        // Abort arrives while the third file is searched.
        const Outcome outcome = Search("000000000000000", true, [](SProgressDialog& dialog) {
            // The direct connection runs the lambda inside the worker's emit. Queued, it could run
            // after the walk had moved on, and the files reached would vary.
            connect(dialog.worker(), &ContentSearchWorker::progress, dialog.worker(),
                    [&dialog](qulonglong, int done) {
                        // Two files are done, ids 0 and 1, so id 2 is the one in hand.
                        if (done == 2) dialog.Abort();
                    }, Qt::DirectConnection);
        });
        std::set<int> expected;
        for (int id : Expected("000000000000000", true))
            if (id < 2) expected.insert(id);
        // The file cut short counts as not found whatever it holds, so it is added without asking
        // Expected.
        expected.insert(2);
        QCOMPARE(outcome.hidden, expected);
        QCOMPARE(outcome.searched, (std::set<int>{0, 1, 2}));
    }

    void closingTheDialogOtherwiseIsAnAbortAndWaitsForTheWorker() {
        std::promise<void> closed;
        std::shared_future<void> closedFuture = closed.get_future().share();
        bool stillShown = false;
        const Outcome outcome = Search("000000000000000", true, [&](SProgressDialog& dialog) {
            // The worker waits in its first progress report until the dialog was told to close.
            connect(dialog.worker(), &ContentSearchWorker::progress, dialog.worker(),
                    [closedFuture](qulonglong, int done) {
                        // Waiting on a future that is already set returns at once, so a repeated
                        // report with 0 does no harm.
                        if (done == 0) closedFuture.wait();
                    }, Qt::DirectConnection);
            QTimer::singleShot(50, &dialog, [&] {
                windowtest::Picture(&dialog, "content-search");
                QTest::keyClick(&dialog, Qt::Key_Escape);
                dialog.close();
                // Read while the worker cannot get past its first report: neither Escape nor
                // close() may take the dialog away before the worker has ended.
                stillShown = dialog.isVisible();
                QVERIFY(dialog.aborted());
                // This has to come last; released earlier, the worker could finish before
                // stillShown was read.
                closed.set_value();
            });
        });
        QVERIFY(stillShown);
        QCOMPARE(outcome.searched, (std::set<int>{0}));
        QCOMPARE(outcome.hidden, (std::set<int>{0}));
    }

    void progressDialogShowsTheLineAndTheBar() {
        // Run() is not called, so this is the dialog as built, with the bar at 0.
        SProgressDialog dialog(nullptr, volume_.get(), records_, "x", false);
        QCOMPARE(dialog.windowTitle(), QString("Searching contents"));
        // The button is looked up by its object name, which therefore has to stay "search_abort".
        QCOMPARE(dialog.findChild<QPushButton*>("search_abort")->text(), QString("&Abort"));
        QCOMPARE(dialog.findChild<QProgressBar*>()->value(), 0);
    }
};

int main(int argc, char** argv) { return windowtest::RunApplicationTest<ContentSearchTest>(argc, argv); }
#include "content_search_test.moc"
