// CTaLWTMorphReader: the reader of morph files (".tmorph"), the sparse per-point deltas of a
// LightWave object's morph targets.
//
// Layout (IFF style, every integer and float 32-bit big-endian; a chunk is a 4-byte ID and a 4-byte
// size counting the bytes that follow, without padding):
//   FORM { "TMOR" morph_count max_points VMOR{ NAME MMAP } x morph_count }
//   NAME: the target's name, NUL-terminated, at most 128 bytes with the NUL
//   MMAP: NumPoints, then NumPoints point indices, NumPoints position deltas (x, y, z), NumPoints
//         normal deltas (x, y, z)
// After a chunk is read the reader goes on at its end, so unread trailing bytes are skipped.
//
// The reader takes untrusted bytes: every chunk must fit in its parent (the FORM in the file),
// chunks nest at most kMaxDepth deep on a fixed stack, a name's NUL must lie within kNameSize
// bytes of its chunk, a map's NumPoints may not exceed max_points and its 4 + 28 x NumPoints bytes
// must fit its chunk. Point indices come out ascending (a file's unordered indices are sorted with
// their deltas; a point listed twice keeps its first entry). Nothing outside the given bytes is read.
#pragma once

#include <irrlicht.h>

#include <cstddef>
#include <string>
#include <vector>

// One morph target as a file holds it.
struct STaMorphTarget {
    static constexpr size_t kNameSize = 128;
    char name[kNameSize] = {};
    // LightWave point numbers, strictly ascending; deltas[i] belongs to points[i].
    std::vector<irr::u32> points;
    std::vector<irr::core::vector3df> positionDeltas;
    std::vector<irr::core::vector3df> normalDeltas;
};

// Reads a morph file held in memory (the bytes must outlive the reader): open, then readNext once
// per target. Errors are returned as text; the debug notes go to the engine log.
class CTaLWTMorphReader
{
public:
    static constexpr int kMaxDepth = 32;

    // Checks the FORM, the form type and reads morph_count and max_points. false with "ID_FORM not
    // found", "ID_TMOR not found" or what else is wrong.
    bool open(const void* data, size_t size, std::string& error);
    irr::u32 morphCount() const { return m_morphCount; }
    irr::u32 maxPoints() const { return m_maxPoints; }
    // The next VMOR chunk into `target`. Messages number the morphs from 1, as scripts and scenes
    // count them. false with "ID_VMOR not found", "ID_NAME not found",
    // "ID_MMAP not found" or what else is wrong (also once morph_count targets have been read).
    bool readNext(STaMorphTarget& target, std::string& error);

private:
    // A chunk being read: where its body begins and ends (exclusive), and the read position in it.
    struct SChunk {
        size_t begin = 0;
        size_t end = 0;
        size_t cursor = 0;
    };

    // Enters the next chunk of the innermost open one; it must carry `id` (else "ID_<id> not
    // found") and fit its parent.
    bool enter(const char* id, std::string& error);
    // Leaves the innermost chunk: its parent goes on at its end.
    void leave();
    bool readU32(irr::u32& value);
    SChunk& top() { return m_stack[m_depth - 1]; }

    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
    // The file itself, then up to kMaxDepth chunks.
    SChunk m_stack[kMaxDepth + 1];
    int m_depth = 0;
    irr::u32 m_morphCount = 0;
    irr::u32 m_maxPoints = 0;
    irr::u32 m_read = 0;
};
