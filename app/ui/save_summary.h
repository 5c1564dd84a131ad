// The end-of-save summary: what was saved, under which other names, and what was not.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

#include "save_items.h"

class QWidget;

namespace nalo {

// How many files were saved (and whether the save was stopped); the files saved in
// part with their share; each file or folder saved under another name, old → new, and why.
QString SummaryText(const SaveOutcome& outcome);
// One line for each file that was not saved: the text of its code (the file in hand
// when the save was stopped says so) and the incomplete copy kept of it; each link
// passed by; after a stop, what the save did not reach.
QString FailureLines(const SaveOutcome& outcome);
// The box that shows them: the first failures in the box, all of them under its details.
std::unique_ptr<QMessageBox> SummaryBox(QWidget* owner, const QString& text, const QString& failures, bool allSaved);

}  // namespace nalo
