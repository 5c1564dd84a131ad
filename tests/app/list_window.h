// The main window as the application assembles it, for the tests of the list's faults
// and habits, and records made up for them.
#pragma once

#include <QSettings>
#include <memory>

#include "command_connections.h"
#include "command_table.h"
#include "file_list.h"
#include "file_list_model.h"
#include "file_record.h"
#include "icon_set.h"
#include "main_window.h"
#include "profile_blocks.h"
#include "record_texts.h"
#include "viewer_commands.h"

namespace listwindow {

// Destroying it and making another is a restart: the profile file stays.
class AssembledWindow {
public:
    explicit AssembledWindow(const nalo::IconSet& icons)
        : window_(std::make_unique<nalo::MainWindow>(icons)),
          viewers_(std::make_unique<nalo::ViewerCommands>(*window_)) {
        nalo::ConnectCommands(*window_, *viewers_);
        list().setCompletionPause(0);
    }
    ~AssembledWindow() {
        viewers_.reset();
        window_.reset();
    }
    nalo::MainWindow& window() { return *window_; }
    nalo::FileList& list() { return window_->fileList(); }
    nalo::CommandTable& commands() { return window_->commands(); }
    nalo::ViewerCommands& viewers() { return *viewers_; }

private:
    std::unique_ptr<nalo::MainWindow> window_;
    std::unique_ptr<nalo::ViewerCommands> viewers_;
};

inline void ClearProfile() {
    QSettings(QSettings::IniFormat, QSettings::UserScope, nalo::kProfileApp, nalo::kProfileApp).clear();
}

inline nalo::FileRecord Record(std::uint64_t inode, const char* name, std::uint64_t size) {
    nalo::FileRecord record;
    record.inode = inode;
    record.fileName = name;
    record.size = size;
    record.lastWrite = nalo::DateTime{static_cast<std::uint8_t>(1 + inode % 28), 3, 2003, 1, 2, 3, 0};
    nalo::FillRecordTexts(record);
    return record;
}

// Six records whose inode, name and size orders all differ.
inline void AddRecords(nalo::FileList& list) {
    std::vector<nalo::FileRecord> records;
    const char* names[] = {"delta", "Alpha", "charlie", "bravo", "echo", "Foxtrot"};
    const std::uint64_t sizes[] = {300, 100, 600, 200, 500, 400};
    for (int i = 0; i < 6; ++i) records.push_back(Record(static_cast<std::uint64_t>(60 - i * 7), names[i], sizes[i]));
    list.model()->appendRecords(std::move(records));
}

}  // namespace listwindow
