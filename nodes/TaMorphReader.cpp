// The morph file reader.
#include "nodes/TaMorphReader.h"

#include "core/TaLog.h"

#include <algorithm>
#include <cstring>
#include <numeric>

using namespace irr;

namespace {
// Bytes of one point in a map: its index, position delta and normal delta.
constexpr u64 kBytesPerPoint = 4 + 12 + 12;

// Reads four bytes as one unsigned 32-bit value, most significant byte first; the caller must make
// sure all four bytes lie inside the data.
u32 bigEndian(const unsigned char* p)
{
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]);
}

f32 bigEndianFloat(const unsigned char* p)
{
    // The big-endian bits are copied into a float with memcpy rather than by casting the pointer,
    // so the float is read without aliasing the integer.
    const u32 bits = bigEndian(p);
    f32 value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

core::vector3df bigEndianVector(const unsigned char* p)
{
    return core::vector3df(bigEndianFloat(p), bigEndianFloat(p + 4), bigEndianFloat(p + 8));
}
} // namespace

// Treats the whole buffer as a root chunk at depth 1, enters FORM and checks TMOR. On success the
// reader sits at depth 2 with its cursor past the two counts, the state readNext requires.
bool CTaLWTMorphReader::open(const void* data, size_t size, std::string& error)
{
    m_data = static_cast<const unsigned char*>(data);
    // A null buffer counts as empty, so enter fails with "ID_FORM not found" and never reads
    // through it.
    m_size = data ? size : 0;
    m_depth = 1;
    m_stack[0] = SChunk{0, m_size, 0};
    // Resetting these lets one reader be opened again on other data.
    m_morphCount = m_maxPoints = m_read = 0;
    if (!enter("FORM", error))
        return false;
    if (top().end - top().cursor < 4 || memcmp(m_data + top().cursor, "TMOR", 4) != 0) {
        error = "ID_TMOR not found";
        return false;
    }
    top().cursor += 4;
    // morph_count limits how many readNext calls succeed; max_points limits each MMAP's point
    // count.
    if (!readU32(m_morphCount) || !readU32(m_maxPoints)) {
        error = "the FORM ends before morph_count and max_points";
        return false;
    }
    taPrint(ETALOG_DEBUG, "CTaLWTMorphReader::open: morph_count = %d, max_points = %d", int(m_morphCount),
            int(m_maxPoints));
    return true;
}

bool CTaLWTMorphReader::enter(const char* id, std::string& error)
{
    if (m_depth < 1 || m_depth > kMaxDepth) {
        error = "chunks nest deeper than " + std::to_string(kMaxDepth);
        return false;
    }
    SChunk& parent = top();
    // What remains of the parent after its cursor; a child needs at least 8 of these bytes for its
    // id and size.
    const size_t left = parent.end - parent.cursor;
    if (left < 8 || memcmp(m_data + parent.cursor, id, 4) != 0) {
        error = std::string("ID_") + id + " not found";
        return false;
    }
    const u32 size = bigEndian(m_data + parent.cursor + 4);
    // Comparing against left - 8 (left is at least 8 here) avoids any sum that could overflow. For
    // example, 20 bytes left allows a body of at most 12.
    if (size > left - 8) {
        error = std::string("chunk ") + id + " of " + std::to_string(size) + " bytes runs past " +
                (m_depth == 1 ? "the end of the file" : "its parent") + " (" + std::to_string(left - 8) + " bytes left)";
        return false;
    }
    const size_t begin = parent.cursor + 8;
    // The parent's cursor stays put until leave moves it past this child.
    m_stack[m_depth++] = SChunk{begin, begin + size, begin};
    return true;
}

// Pops one chunk and moves the parent's cursor to the child's end, which skips any unread bytes of
// the child. The root at depth 1 is never popped.
void CTaLWTMorphReader::leave()
{
    if (m_depth <= 1)
        return;
    const size_t end = top().end;
    --m_depth;
    top().cursor = end;
}

bool CTaLWTMorphReader::readU32(u32& value)
{
    SChunk& chunk = top();
    // Fails without moving the cursor when the top chunk holds fewer than 4 more bytes.
    if (chunk.end - chunk.cursor < 4)
        return false;
    value = bigEndian(m_data + chunk.cursor);
    chunk.cursor += 4;
    return true;
}

bool CTaLWTMorphReader::readNext(STaMorphTarget& target, std::string& error)
{
    if (m_depth != 2) {
        error = "the morph file is not open";
        return false;
    }
    if (m_read >= m_morphCount) {
        error = "all " + std::to_string(m_morphCount) + " morphs have been read";
        return false;
    }
    // The reader returns to the FORM level whatever happens below.
    struct SBack {
        CTaLWTMorphReader& reader;
        ~SBack()
        {
            while (reader.m_depth > 2)
                reader.leave();
        }
    } back{*this};
    if (!enter("VMOR", error) || !enter("NAME", error))
        return false;
    {
        const SChunk& name = top();
        // The NUL must lie within both the NAME chunk and kNameSize bytes; the memset below
        // zero-fills the rest of the name.
        const size_t length = std::min<size_t>(name.end - name.begin, STaMorphTarget::kNameSize);
        const void* nul = memchr(m_data + name.begin, 0, length);
        if (!nul) {
            error = "the name of morph " + std::to_string(m_read + 1) + " has no NUL within " +
                    std::to_string(STaMorphTarget::kNameSize) + " bytes";
            return false;
        }
        memset(target.name, 0, sizeof(target.name));
        memcpy(target.name, m_data + name.begin, size_t(static_cast<const unsigned char*>(nul) - (m_data + name.begin)));
    }
    // Leaving NAME moves the VMOR cursor past it, so MMAP must come directly after NAME.
    leave();
    if (!enter("MMAP", error))
        return false;
    u32 count = 0;
    if (!readU32(count)) {
        error = "the MMAP of morph " + std::to_string(m_read + 1) + " ends before NumPoints";
        return false;
    }
    if (count > m_maxPoints) {
        error = "morph " + std::to_string(m_read + 1) + " has " + std::to_string(count) + " points, more than max_points " +
                std::to_string(m_maxPoints);
        return false;
    }
    // Computed in 64 bits so a large count cannot overflow. For example, count 3 needs 4 + 3 × 28
    // = 88 bytes; held is measured from the chunk's start, so it includes the count itself.
    const u64 needed = 4 + kBytesPerPoint * u64(count);
    const u64 held = top().end - top().begin;
    if (needed > held) {
        error = "the MMAP of morph " + std::to_string(m_read + 1) + " needs " + std::to_string(needed) + " bytes for " +
                std::to_string(count) + " points, it holds " + std::to_string(held);
        return false;
    }
    // The MMAP body holds three arrays of count entries each: all indices, then all position
    // deltas, then all normal deltas.
    const unsigned char* indices = m_data + top().cursor;
    const unsigned char* positions = indices + 4 * size_t(count);
    const unsigned char* normals = positions + 12 * size_t(count);
    // Ascending as the mesh side walks them; sorted (with their deltas) when the file's are not.
    std::vector<u32> order(count);
    std::iota(order.begin(), order.end(), 0u);
    bool ascending = true;
    // Only a strictly rising order counts as ascending, so an equal neighbour also triggers the
    // sort.
    for (u32 i = 1; i < count && ascending; ++i)
        ascending = bigEndian(indices + 4 * size_t(i - 1)) < bigEndian(indices + 4 * size_t(i));
    if (!ascending)
        std::stable_sort(order.begin(), order.end(), [indices](u32 a, u32 b) {
            return bigEndian(indices + 4 * size_t(a)) < bigEndian(indices + 4 * size_t(b));
        });
    target.points.clear();
    target.positionDeltas.clear();
    target.normalDeltas.clear();
    target.points.reserve(count);
    target.positionDeltas.reserve(count);
    target.normalDeltas.reserve(count);
    for (u32 i : order) {
        const u32 point = bigEndian(indices + 4 * size_t(i));
        // The stable sort puts duplicate indices next to each other in file order. For example,
        // indices 5, 2, 5 give the order 1, 0, 2, and points 2 and 5 take the deltas of entries 1
        // and 0.
        if (!target.points.empty() && target.points.back() == point)
            continue; // listed twice: the first entry stands
        target.points.push_back(point);
        target.positionDeltas.push_back(bigEndianVector(positions + 12 * size_t(i)));
        target.normalDeltas.push_back(bigEndianVector(normals + 12 * size_t(i)));
    }
    // This logs the count given by the file, which includes any duplicates that were dropped.
    taPrint(ETALOG_DEBUG, "CTaLWTMorph::readNext: Morph %d: Name='%s' NumPoints=%d", int(m_read), target.name,
            int(count));
    ++m_read;
    return true;
}
