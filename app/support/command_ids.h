// The command ids of menus, toolbar, context menu and keys; the resources fix them.
#pragma once

namespace nalo {

enum CommandId : int {
    kStartScanning = 101,
    kStopScanning = 102,
    kUndelete = 103,  // "recover" in recovery mode
    kViewFile = 104,
    kViewEa = 105,
    kExit = 106,
    kExportList = 107,
    kSortInode = 201,
    kSortFileName = 202,
    kSortType = 203,
    kSortSize = 204,
    kSortLastWrite = 205,
    kSortLastAccess = 206,
    kSortCreation = 207,
    kSortFlags = 208,
    kSortEaSize = 209,
    kFirstColumnSwitch = 350,  // 350 to 359: one per column
    kLastColumnSwitch = 359,
    kFilter = 360,
    kHideUnrecoverable = 361,
    kAbout = 401,
};

// Columns of the list, in order; column i is switched by command 350 + i.
enum Column : int {
    kColumnIcon,
    kColumnInode,
    kColumnFileName,
    kColumnType,
    kColumnSize,
    kColumnLastWrite,
    kColumnLastAccess,
    kColumnCreation,
    kColumnFlags,
    kColumnEaSize,
    // Beyond the columns the profile and the column switches know: always shown.
    kColumnOriginalFolder,
    kColumnRecoverable,
};

}  // namespace nalo
