/*
 * Turns the result of a save into the words and the message box shown at its end. SummaryText and
 * FailureLines each read a SaveOutcome and build plain text, while SummaryBox sees only finished
 * strings. The line break is therefore the contract between them: FailureLines puts one between
 * entries, and SummaryBox splits on it to count and shorten the list. Paths go through Local8Bit
 * before they are joined to the language texts.
 */
#include "save_summary.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStringList>

#include "file_record.h"
#include "qt_text.h"
#include "result_codes.h"
#include "save_texts.h"

namespace nalo {

namespace {

// The summary box lists this many failures, and the summary this many other names; the
// rest of the failures are under the box's details.
constexpr int kListedFailures = 12;
constexpr std::size_t kListedRenames = 12;

// Both reasons can hold for one name, and they are then joined with "; " inside a single pair of
// brackets. With neither set, the line ends after the new name.
QString RenamedLine(const RenamedSave& renamed) {
    QStringList reasons;
    if (renamed.shortened) reasons << SaveText("FSP_NAME_SHORTENED");
    if (renamed.taken) reasons << SaveText("FSP_NAME_TAKEN");
    QString line = Local8Bit(renamed.path) + QStringLiteral(" \u2192 ") + Local8Bit(renamed.savedAs);
    if (!reasons.isEmpty()) line += QStringLiteral(" (") + reasons.join(QStringLiteral("; ")) + QLatin1Char(')');
    return line;
}

// Starts with its own line break, so SummaryText can append it as it is; with no renamed entries
// it is empty and adds no blank line.
QString RenamedSection(const SaveOutcome& outcome) {
    if (outcome.renamed.empty()) return QString();
    QString text = QLatin1Char('\n') + SaveText("FSP_RENAMED");
    for (std::size_t i = 0; i < outcome.renamed.size() && i < kListedRenames; ++i)
        text += QLatin1Char('\n') + RenamedLine(outcome.renamed[i]);
    // With 15 renamed entries the loop lists 12 and this line counts the other 3; with exactly 12
    // it is left out.
    if (outcome.renamed.size() > kListedRenames)
        text += QLatin1Char('\n') + CountText("FSP_MORE_RENAMED", static_cast<std::uint32_t>(outcome.renamed.size() - kListedRenames));
    return text;
}

// JTE_CANCELLED gets a text of its own instead of the one CodeText gives; other codes go through
// CodeText. The kept copy is named only when keptAs is set.
QString FailureLine(const SaveFailure& failure) {
    const QString why = failure.code == JTE_CANCELLED ? SaveText("FSP_FILE_ABORTED") : CodeText(failure.code);
    QString line = Local8Bit(failure.path) + QStringLiteral(": ") + why;
    if (!failure.keptAs.empty()) line += QStringLiteral(" (") + KeptAsText(Local8Bit(failure.keptAs)) + QLatin1Char(')');
    return line;
}

}  // namespace

QString SummaryText(const SaveOutcome& outcome) {
    QString text = SummaryLine(outcome.saved, outcome.planned);
    if (outcome.linksMade != 0) text += QLatin1Char('\n') + CountText("FSP_LINKS_MADE", outcome.linksMade);
    if (!outcome.partial.empty()) {
        text += QLatin1Char('\n') + SaveText("FSP_PARTIAL");
        for (const PartialSave& saved : outcome.partial)
            text += QLatin1Char('\n') + Local8Bit(saved.path) + QStringLiteral(": ") +
                    QString::fromStdString(RecoverableText(saved.percent));
    }
    text += RenamedSection(outcome);
    if (outcome.aborted) text += QLatin1Char('\n') + SaveText("FSP_ABORTED");
    return text;
}

// The order is fixed: failures, links, then what was not started. SummaryBox shows the first lines
// only, so real failures come before the rest. An outcome with none of these gives an empty
// string, which leaves the box without a list.
QString FailureLines(const SaveOutcome& outcome) {
    QStringList lines;
    for (const SaveFailure& failure : outcome.failures) lines << FailureLine(failure);
    for (const std::string& link : outcome.links) lines << Local8Bit(link) + QStringLiteral(": ") + SaveText("FSP_LINK_NOT_SAVED");
    for (const std::string& path : outcome.notStarted) lines << Local8Bit(path) + QStringLiteral(": ") + SaveText("FSP_NOT_STARTED");
    if (outcome.notStartedUnlisted != 0) lines << CountText("FSP_MORE_NOT_STARTED", outcome.notStartedUnlisted);
    return lines.join(QLatin1Char('\n'));
}

namespace {

// A box sized to a short text ("3 of 3 files saved.") is narrower than its title, which
// the window manager then cuts; its text is given the room the title needs.
// A row of that width below the box's own lets it grow as it sizes itself.
void RoomForTitle(QMessageBox& box) {
    constexpr int kTitleBarControls = 140;  // the window manager's icon and buttons, about
    // The row can only be added to a grid; with another layout the box keeps its own size.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    const int width = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) + kTitleBarControls;
    // The spacer has no height and spans all the columns, so it affects the width alone. The
    // layout takes ownership of it.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace

std::unique_ptr<QMessageBox> SummaryBox(QWidget* owner, const QString& text, const QString& failures, bool allSaved) {
    auto box = std::make_unique<QMessageBox>(allSaved ? QMessageBox::Information : QMessageBox::Warning,
                                             SaveText("FSP_PROGRESS"), text, QMessageBox::Ok, owner);
    RoomForTitle(*box);
    QStringList lines = failures.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty()) {
        // With 13 failures the box shows 12 and "...", and the full list goes under the details;
        // with 12 or fewer there are no details.
        QStringList shown = lines.mid(0, kListedFailures);
        if (lines.size() > kListedFailures) shown << QStringLiteral("...");
        box->setInformativeText(SaveText("FSP_NOT_SAVED") + QLatin1Char('\n') + shown.join(QLatin1Char('\n')));
        if (lines.size() > kListedFailures) box->setDetailedText(failures);
    }
    return box;
}

}  // namespace nalo
