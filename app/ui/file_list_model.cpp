/*
 * Holds the file records as a tree of nodes and serves them to Qt's views, as a flat list of many
 * columns in undelete mode or as a folder tree with fewer columns in recovery mode. Each model
 * index carries the address of its node, which stays the same while rows are inserted or sorted;
 * the row number is worked out from the node when needed. New records are sorted as a batch and
 * then appended or merged into their level, which relies on the level already being in the order
 * that before() defines. Both modes share one set of list columns, with tree columns translated to
 * them first.
 */
#include "file_list_model.h"

#include <QPixmap>
#include <algorithm>
#include <optional>

#include "blocked_rows.h"
#include "command_ids.h"
#include "icon_set.h"
#include "language.h"
#include "os2_image.h"
#include "profile_blocks.h"
#include "qt_text.h"
#include "record_order.h"

namespace nalo {

// What the row container needs to know of a node: each counts as one row, and placed() notes in
// the node which block holds it. rowOf uses that note to look for the node within a block.
struct FileListModel::NodePlacement {
    static std::size_t weight(const std::unique_ptr<Node>&) { return 1; }
    static void placed(std::unique_ptr<Node>& node, const void* block);
};

struct FileListModel::Node {
    Node() = default;
    Node(FileRecord&& taken, Node* owner) : record(std::move(taken)), parent(owner) {}

    FileRecord record;
    // Empty until the icon is first asked for; mutable because that happens in the const data()
    // path.
    mutable std::optional<QIcon> attributeIcon;  // the record's icon image, made when first shown
    // Null for the root alone, which holds the top level and has no record to show.
    Node* parent = nullptr;
    const void* block = nullptr;  // the block of the parent's level that holds it
    BlockedRows<std::unique_ptr<Node>, NodePlacement> children;
};

// Defined down here because it writes to a Node, which is incomplete where NodePlacement is
// declared.
void FileListModel::NodePlacement::placed(std::unique_ptr<Node>& node, const void* block) { node->block = block; }

FileListModel::FileListModel(const IconSet* icons, QObject* parent)
    : QAbstractItemModel(parent), icons_(icons), root_(std::make_unique<Node>()) {}

FileListModel::~FileListModel() = default;

void FileListModel::setUndeleteMode(bool undelete) {
    // A reset makes views drop their selection and expanded rows, so it is kept for a real change.
    // The records themselves stay.
    if (undelete == undeleteMode_) return;
    beginResetModel();
    undeleteMode_ = undelete;
    endResetModel();
}

void FileListModel::setColumnTitles(const QStringList& titles) {
    titles_ = titles;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnRecoverable);
}

bool FileListModel::before(const Node& a, const Node& b) const {
    // Descending order swaps the arguments instead of negating the result, so equal records are
    // before each other in neither direction and stable sorts keep their order. With sizes 9 and
    // 5, before(9, 5) asks whether 5 compares below 9, and 9 comes first. The tree ignores the
    // descending flag.
    if (undeleteMode_ && descending_) return CompareRecords(b.record, a.record, sortKey_, undeleteMode_) < 0;
    return CompareRecords(a.record, b.record, sortKey_, undeleteMode_) < 0;
}

int FileListModel::ListColumnOfTree(int treeColumn) {
    static constexpr int kShown[kTreeColumnCount] = {kColumnFileName, kColumnSize, kColumnLastWrite, kColumnLastAccess,
                                                     kColumnCreation};
    // Tree column 1, for example, is the list's size column; a column outside the table gives -1,
    // which no caller finds a text or title for.
    return treeColumn >= 0 && treeColumn < kTreeColumnCount ? kShown[treeColumn] : -1;
}

FileListModel::Insertion FileListModel::appendRecords(std::vector<FileRecord> records, const QModelIndex& parent) {
    // insertNodes reads the batch's first element, so an empty batch must not reach it.
    if (records.empty()) return Insertion::None;
    Node* owner = parent.isValid() ? nodeOf(parent) : root_.get();
    Nodes batch;
    batch.reserve(records.size());
    for (FileRecord& record : records) batch.push_back(std::make_unique<Node>(std::move(record), owner));
    return insertNodes(*owner, parent, std::move(batch));
}

FileListModel::Insertion FileListModel::appendRecords(std::vector<std::vector<FileRecord>> batches, const QModelIndex& parent) {
    Node* owner = parent.isValid() ? nodeOf(parent) : root_.get();
    // All batches are joined into one, so they are sorted together and, when they fit at the end,
    // announced to the views as a single insertion.
    std::size_t count = 0;
    for (const std::vector<FileRecord>& records : batches) count += records.size();
    if (count == 0) return Insertion::None;
    Nodes batch;
    batch.reserve(count);
    for (std::vector<FileRecord>& records : batches)
        for (FileRecord& record : records) batch.push_back(std::make_unique<Node>(std::move(record), owner));
    return insertNodes(*owner, parent, std::move(batch));
}

FileListModel::Insertion FileListModel::insertNodes(Node& owner, const QModelIndex& parent, Nodes batch) {
    // A scan's records come in the order of their inodes, which is the list's own order
    // unless the user chose another: then a look at the batch is all the sorting it needs.
    const auto ordered = [this](const auto& a, const auto& b) { return before(*a, *b); };
    if (!std::is_sorted(batch.begin(), batch.end(), ordered)) std::stable_sort(batch.begin(), batch.end(), ordered);
    auto& level = owner.children;
    // Both sides are sorted, so comparing the smallest new record with the last row is enough:
    // unless it belongs before that row, the whole batch goes to the end, with equals after the
    // rows already there.
    if (!level.empty() && before(*batch.front(), *level.back())) {
        insertRuns(owner, parent, std::move(batch));
        return Insertion::Interleaved;
    }
    const int first = static_cast<int>(level.size());
    // Qt wants the last new row, not the one past it: 3 records after 100 rows are announced as
    // rows 100 to 102.
    beginInsertRows(parent, first, first + static_cast<int>(batch.size()) - 1);
    level.insert(level.size(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    endInsertRows();
    return Insertion::Appended;
}

// Each run of the sorted batch that falls between the same two rows enters there, after
// every row equal to its first: the place a stable merge gives it. Views and proxies hear
// of rows inserted, and keep their selection and mapping without a rebuild.
void FileListModel::insertRuns(Node& owner, const QModelIndex& parent, Nodes batch) {
    auto& level = owner.children;
    // Take rows 10, 20, 30 and a batch of 15, 17, 25, 40. The head 15 finds place 1, and 17 also
    // comes before 20, so both enter as rows 1 and 2. Then 25 finds place 4, before 30, and 40
    // goes to the end as row 6. The place is searched anew each time because earlier runs have
    // shifted the rows.
    for (std::size_t first = 0; first < batch.size();) {
        const Node& head = *batch[first];
        const std::size_t place = level.partitionPoint([&](const auto& shown) { return !before(head, *shown); });
        std::size_t last = first + 1;
        // Past the last row no shown record bounds the run, so all that is left goes there, and
        // the loop below never reads level[place] out of range.
        if (place == level.size()) last = batch.size();
        while (last < batch.size() && before(*batch[last], *level[place])) ++last;
        beginInsertRows(parent, static_cast<int>(place), static_cast<int>(place + last - first) - 1);
        level.insert(place, std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(first)),
                     std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(last)));
        endInsertRows();
        first = last;
    }
}

// Every persistent index of `owner`'s children moves to its record's new row.
void FileListModel::followSorted(const Node& owner) {
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        // Sorting moves the owning pointers and not the nodes, so the index's pointer still names
        // its record and only the row has to be found again. Indexes on other levels pass through
        // unchanged.
        Node* node = nodeOf(index);
        to.append(node->parent == &owner ? createIndex(rowOf(*node), index.column(), node) : index);
    }
    changePersistentIndexList(from, to);
}

void FileListModel::setSortKey(SortKey key, bool descending) {
    // Stored even when there is nothing to sort now, as later insertions are ordered by it.
    sortKey_ = key;
    descending_ = descending;
    if (!undeleteMode_ || root_->children.empty()) return;
    // Must go out while the old rows are still in place: views and proxies save their persistent
    // indexes on this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    Nodes level = root_->children.takeAll();
    std::stable_sort(level.begin(), level.end(), [this](const auto& a, const auto& b) { return before(*a, *b); });
    root_->children.insert(0, std::make_move_iterator(level.begin()), std::make_move_iterator(level.end()));
    // Needs the nodes back in the container to find their new rows, and must be done before
    // layoutChanged, when listeners read their persistent indexes again.
    followSorted(*root_);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::removeAllRecords() {
    beginResetModel();
    // Destroys every node below the root, so record pointers taken earlier end here; the reset
    // around it makes views give up their indexes.
    root_->children.clear();
    endResetModel();
}

FileListModel::Node* FileListModel::nodeOf(const QModelIndex& index) const {
    // An invalid index stands for the root, as Qt's models have it. The pointer is cast unchecked,
    // so the index must be this model's own.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

const FileRecord* FileListModel::record(const QModelIndex& index) const {
    // The check on the model keeps a proxy's index, whose internal pointer is no Node, from being
    // read as one. The pointer returned stays good through sorting and insertion, until the record
    // is removed.
    return index.isValid() && index.model() == this ? &nodeOf(index)->record : nullptr;
}

FileRecord* FileListModel::mutableRecord(const QModelIndex& index) {
    return index.isValid() && index.model() == this ? &nodeOf(index)->record : nullptr;
}

std::size_t FileListModel::topLevelCount() const { return root_->children.size(); }

int FileListModel::rowOf(const Node& node) const {
    // Starts from the block noted in the node instead of going through the whole level. The node
    // must have a parent, so the root may not be passed.
    return static_cast<int>(node.parent->children.rowIn(node.block, [&node](const auto& entry) { return entry.get() == &node; }));
}

QModelIndex FileListModel::indexOfPointer(const void* pointer) const {
    if (pointer == nullptr || pointer == root_.get()) return QModelIndex();
    // Expects the address an index's internalPointer() gave, of a node still in the model, since
    // the node is read to find its row.
    Node* node = static_cast<Node*>(const_cast<void*>(pointer));
    return createIndex(rowOf(*node), 0, node);
}

QModelIndex FileListModel::index(int row, int column, const QModelIndex& parent) const {
    Node* owner = nodeOf(parent);
    if (row < 0 || column < 0 || column >= columnCount(parent) || row >= static_cast<int>(owner->children.size()))
        return QModelIndex();
    return createIndex(row, column, owner->children[static_cast<std::size_t>(row)].get());
}

QModelIndex FileListModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return QModelIndex();
    Node* owner = nodeOf(child)->parent;
    // Top-level records belong to the root, which has no index of its own, so their parent is the
    // invalid index.
    if (owner == nullptr || owner == root_.get()) return QModelIndex();
    return createIndex(rowOf(*owner), 0, owner);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, by Qt's convention for trees; otherwise each column would seem
    // to repeat the subtree.
    if (parent.isValid() && parent.column() != 0) return 0;
    return static_cast<int>(nodeOf(parent)->children.size());
}

int FileListModel::columnCount(const QModelIndex&) const {
    return undeleteMode_ ? kColumnRecoverable + 1 : kTreeColumnCount;
}

QVariant FileListModel::displayText(const FileRecord& record, int column) const {
    auto text = [](const std::string& value) {
        return QString::fromLocal8Bit(value.data(), static_cast<qsizetype>(value.size()));
    };
    if (!undeleteMode_ && column == kTreeName)
        return record.reading ? text(record.fileName) + QLatin1Char(' ') + readingText_ : text(record.fileName);
    // From here on the column is one of the list's, so the switch serves both modes.
    if (!undeleteMode_) column = ListColumnOfTree(column);
    switch (column) {
        // Inode and attribute size go out as numbers, the other columns as text decoded from the
        // system's 8-bit encoding.
        case kColumnInode: return static_cast<quint32>(record.inode);
        case kColumnFileName: return text(record.fileName);
        case kColumnType: return text(record.type);
        case kColumnSize: return text(record.sizeText);
        case kColumnLastWrite: return text(record.lastWriteText);
        case kColumnLastAccess: return text(record.lastAccessText);
        case kColumnCreation: return text(record.creationText);
        case kColumnFlags: return text(record.flagsText);
        case kColumnEaSize: return record.eaSize;
        case kColumnOriginalFolder: return text(record.originalFolder);
        case kColumnRecoverable: return text(RecoverableText(record.recoverable));
        default: return QVariant();
    }
}

QVariant FileListModel::alignment(int column) const {
    if (!undeleteMode_) {
        if (column == kTreeName) return QVariant();
        column = ListColumnOfTree(column);
    }
    switch (column) {
        case kColumnIcon:
        case kColumnInode: return QVariant::fromValue(Qt::AlignCenter);
        case kColumnSize:
        case kColumnEaSize:
        case kColumnRecoverable: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

// Pixmaps belong to the window system's thread: the scan keeps the image's bytes and
// the picture is made here, once per record.
QIcon FileListModel::attributeIcon(const Node& node) const {
    // An image that gives no picture is remembered as an empty icon, so the conversion is not
    // tried again at each repaint.
    if (!node.attributeIcon) {
        const QImage picture = IconFromImage(node.record.iconImage);
        node.attributeIcon = picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
    }
    return *node.attributeIcon;
}

// Why a record is marked: a folder not read whole, a file whose data the reader refuses.
QVariant FileListModel::toolTip(const FileRecord& record) const {
    // The listing code goes first: a record with both codes set shows the text for the folder.
    if (record.listingCode != 0) return notReadWholeText_;
    if (record.dataCode != 0) return ToQString(ErrorBoxText(record.dataCode).str());
    return QVariant();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    const FileRecord* item = record(index);
    if (item == nullptr) return QVariant();
    int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return undeleteMode_ && column == kColumnIcon ? QVariant() : displayText(*item, column);
        case Qt::DecorationRole:
            if (column != 0) return QVariant();
            // The mark for an incomplete folder wins over the record's own image, and that over
            // the general icon chosen by the record's icon index.
            if (item->listingCode != 0 && icons_ != nullptr) return icons_->icon(IconIndex::NotReadWhole);
            if (!item->iconImage.empty()) return attributeIcon(*nodeOf(index));
            if (icons_ != nullptr) return icons_->icon(item->icon);
            return QVariant();
        case Qt::ToolTipRole: return toolTip(*item);
        case Qt::TextAlignmentRole: return alignment(column);
        // Hands out the record's address, not a copy, so it is valid only as long as the record is
        // in the model.
        case kRecordRole: return QVariant::fromValue(static_cast<const void*>(item));
        default: return QVariant();
    }
}

void FileListModel::setReading(const QModelIndex& index, bool reading) {
    FileRecord* item = mutableRecord(index);
    // An unchanged flag sends no signal. Otherwise only the first column's text is renewed, where
    // the tree adds the reading text after the name.
    if (item == nullptr || item->reading == reading) return;
    item->reading = reading;
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(0), {Qt::DisplayRole});
}

void FileListModel::setListingCode(const QModelIndex& index, std::uint32_t code) {
    FileRecord* item = mutableRecord(index);
    if (item == nullptr || item->listingCode == code) return;
    item->listingCode = code;
    // The whole row is announced because the tooltip is the same in each column, though the icon
    // is only in the first.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount(index.parent()) - 1),
                     {Qt::DecorationRole, Qt::ToolTipRole});
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return QVariant();
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    // Titles and tooltips are kept by list column, so a tree section is translated first; one
    // without a counterpart becomes -1 and gets neither.
    if (!undeleteMode_) section = ListColumnOfTree(section);
    if (role == Qt::ToolTipRole) return toolTips_.contains(section) ? QVariant(toolTips_.value(section)) : QVariant();
    // Section 0 of the list is the icon column and has no title, so the titles start at section 1,
    // which takes titles_[0].
    if (role != Qt::DisplayRole || section <= 0 || section > titles_.size()) return QVariant();
    return titles_[section - 1];
}

Qt::ItemFlags FileListModel::recordFlags() const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Tells views that no row of the flat list can be expanded, which spares them asking each row
    // for children.
    if (undeleteMode_) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? recordFlags() : Qt::NoItemFlags;
}

}  // namespace nalo
