// A record as bytes and back: the form the sorted runs keep records in, in their
// temporary file.
#include "sorted_records.h"

#include <cstring>
#include <type_traits>

namespace nalo {

namespace {

// A new field of FileRecord must be written and read below too, or a spilled folder
// would list it empty: this size changes with every field.
static_assert(sizeof(FileRecord) == 464, "write and read FileRecord's new field in the spill");

// Writes a record's fields at a cursor into room made for them beforehand.
class Writer {
public:
    explicit Writer(std::uint8_t* at) : at_(at) {}
    template <typename T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(at_, &value, sizeof value);
        at_ += sizeof value;
    }
    void bytes(const void* data, std::size_t size) {
        put(static_cast<std::uint32_t>(size));
        if (size != 0) std::memcpy(at_, data, size);
        at_ += size;
    }

private:
    std::uint8_t* at_;
};

// The bytes of a record's fields of fixed size, and of the length word before each text.
constexpr std::size_t kFixedBytes = sizeof(std::uint64_t) * 2 + sizeof(std::uint32_t) * 6 + sizeof(DateTime) * 4 +
                                    sizeof(bool) * 2 + sizeof(IconIndex) + sizeof(InodeInfo) +
                                    sizeof(std::uint32_t) * 9;

// Reads back what Writer wrote, within the record's bytes.
class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    template <typename T>
    bool get(T& value) {
        if (size_ - at_ < sizeof value) return false;
        std::memcpy(&value, bytes_ + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool text(std::string& value) {
        std::uint32_t size = 0;
        if (!get(size) || size_ - at_ < size) return false;
        value.assign(reinterpret_cast<const char*>(bytes_ + at_), size);
        at_ += size;
        return true;
    }
    bool bytes(std::vector<std::uint8_t>& value) {
        std::uint32_t size = 0;
        if (!get(size) || size_ - at_ < size) return false;
        value.assign(bytes_ + at_, bytes_ + at_ + size);
        at_ += size;
        return true;
    }
    bool atEnd() const { return at_ == size_; }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

void AppendRecordBytes(const FileRecord& r, std::vector<std::uint8_t>& bytes) {
    const std::string* texts[] = {&r.fileName,     &r.type,         &r.sizeText,  &r.lastWriteText,
                                  &r.lastAccessText, &r.creationText, &r.flagsText, &r.originalFolder};
    std::size_t size = kFixedBytes + r.iconImage.size();
    for (const std::string* text : texts) size += text->size();
    const std::size_t at = bytes.size();
    bytes.resize(at + size);
    Writer out(bytes.data() + at);
    out.put(r.inode);
    out.put(r.stream);
    for (const std::string* text : texts) out.bytes(text->data(), text->size());
    out.put(r.noData);
    out.put(r.size);
    for (const DateTime* date : {&r.lastWrite, &r.lastAccess, &r.creation, &r.birth}) out.put(*date);
    for (std::uint32_t value : {r.attributes, r.eaSize, r.recoverable, r.listingCode, r.dataCode}) out.put(value);
    out.put(r.childrenLoaded);
    out.put(r.icon);
    out.bytes(r.iconImage.data(), r.iconImage.size());
    out.put(r.info);
}

bool RecordFromBytes(const std::uint8_t* bytes, std::size_t size, FileRecord& r) {
    Reader in(bytes, size);
    bool ok = in.get(r.inode) && in.get(r.stream);
    for (std::string* text : {&r.fileName, &r.type, &r.sizeText, &r.lastWriteText, &r.lastAccessText, &r.creationText,
                              &r.flagsText, &r.originalFolder})
        ok = ok && in.text(*text);
    ok = ok && in.get(r.noData) && in.get(r.size);
    for (DateTime* date : {&r.lastWrite, &r.lastAccess, &r.creation, &r.birth}) ok = ok && in.get(*date);
    for (std::uint32_t* value : {&r.attributes, &r.eaSize, &r.recoverable, &r.listingCode, &r.dataCode})
        ok = ok && in.get(*value);
    ok = ok && in.get(r.childrenLoaded) && in.get(r.icon) && in.bytes(r.iconImage) && in.get(r.info);
    return ok && in.atEnd();
}

}  // namespace nalo
