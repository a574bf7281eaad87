// Packing: file sets, entry names, the shared frame of the packing commands.
#include "pack/TaPack.h"

#include "core/TaLog.h"
#include "files/TaFile.h"
#include "files/TaPackedData.h"
#include "pack/TaStamp.h"
#include "platform/TaPlatform.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Works on a copy and passes each byte through unsigned char, so characters above 127 never reach
// tolower as negative values.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only a leading '/' counts as absolute.
bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// What is at `path`, links followed (a demo may link a folder kept elsewhere).
ETaPathKind kindOf(const std::string& path)
{
    struct stat st;
    // stat follows links, and any failure is reported as missing.
    if (stat(path.c_str(), &st) != 0)
        return ETAPATH_MISSING;
    return S_ISREG(st.st_mode) ? ETAPATH_FILE : S_ISDIR(st.st_mode) ? ETAPATH_DIRECTORY : ETAPATH_OTHER;
}


// An absolute, normalised path for `path` taken relative to `base` (itself relative to the current
// directory when not absolute).
std::string absoluteOf(const std::string& base, const std::string& path)
{
    std::string p = taNormalizeSlashes(path);
    if (isAbsolute(p))
        return taNormalizePath(p);
    std::string b = taNormalizeSlashes(base);
    if (!isAbsolute(b))
        b = taPlatformCurrentDirectory() + "/" + b;
    return taNormalizePath(b + "/" + p);
}

// The path on disk: as written, or with its components matched without regard to case.
std::string onDisk(const std::string& path)
{
    // The exact path is tried first; when the case-insensitive lookup also fails, the path comes
    // back unchanged and callers then see it as missing.
    if (kindOf(path) != ETAPATH_MISSING)
        return path;
    std::string resolved;
    return taPlatformResolvePathCase(path, resolved) ? resolved : path;
}

uint64_t fileSize(const std::string& path)
{
    struct stat st;
    // A failed stat counts as 0 bytes.
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string formatBytes(uint64_t bytes)
{
    char text[64];
    // Example: 1536 bytes gives "1.5 KB", 3 × 1024 × 1024 gives "3.0 MB", 500 gives "500 bytes".
    if (bytes >= 1024 * 1024)
        snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    else if (bytes >= 1024)
        snprintf(text, sizeof text, "%.1f KB", double(bytes) / 1024.0);
    else
        snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

// Visits the regular files of `directory` (and of its subfolders with `recursive`, those first),
// with their path relative to `directory`.
void walk(const std::string& directory, const std::string& prefix, bool recursive,
          const std::function<void(const std::string& relative, const std::string& full)>& visit,
          std::set<std::pair<dev_t, ino_t>>* seen = nullptr)
{
    // A folder reached twice through links is walked once (a link to a parent would never end).
    std::set<std::pair<dev_t, ino_t>> ownSeen;
    // The top call owns the set, and every recursive call shares it.
    if (!seen)
        seen = &ownSeen;
    struct stat st;
    // A folder is identified by device and inode after links are followed, so a second visit
    // returns before listing anything.
    if (stat(directory.c_str(), &st) != 0 || !seen->insert({st.st_dev, st.st_ino}).second)
        return;
    std::vector<std::string> files, folders;
    taPlatformListDirectory(directory.c_str(), [&](const char* name, bool isDirectory) {
        (isDirectory ? folders : files).push_back(name);
    });
    // Subfolders are walked before this folder's own files, and a subfolder whose name starts with
    // '.' is skipped.
    if (recursive)
        for (const std::string& folder : folders)
            if (folder[0] != '.')
                walk(directory + "/" + folder, prefix + folder + "/", true, visit, seen);
    // The relative name joins the prefix and the file name, for example "maps/stone.png".
    for (const std::string& file : files)
        visit(prefix + file, directory + "/" + file);
}

} // namespace

const std::vector<const char*>& taPackSetPatterns(ETaPackSet set)
{
    // Besides the engine's own formats, the mesh formats its loaders read (OBJ with its materials,
    // LightWave objects) and the ".hlsli" includes of its effect files.
    static const std::vector<const char*> sets[] = {
        {"*.x", "*.tmorph", "*.lws.ini.bin", "*.tarv", "*.tscn", "*.obj", "*.mtl", "*.lwo"},
        {"*.jpg", "*.png", "*.jpeg", "*.bmp", "*.tga", "*.gif", "*.raw", "*.dds"},
        {"*.hlsl", "*.vsh", "*.psh", "*.fx", "*.dae", "*.xml", "*.h", "*.hlsli"},
        {"*.vso", "*.pso", "*.vso.inf", "*.pso.inf"},
        {"*.mp3", "*.mpg", "*.mpeg"},
    };
    // `set` must be one of the five values, in the order of the array: scene files, images, shader
    // sources, shader cache, music.
    return sets[set];
}

const char* taPackSetName(ETaPackSet set)
{
    static const char* const names[] = {"scene files", "images", "shader sources", "shader cache", "music"};
    // Same order as the pattern sets above.
    return names[set];
}

const std::vector<const char*>& taPackShaderDirectories()
{
    // Each folder is relative to the engine's directory and is packed with the shader-source
    // patterns in taPackRun.
    static const std::vector<const char*> directories = {"shaders",      "shadersPP",   "shadersPP2",
                                                          "shadersSURF",  "shadersSURF2", "shadersSURF2/include",
                                                          "shadersHV",    "shadersHV/include"};
    return directories;
}

// Example: base "/data" with path "/data/maps/a.png" gives "maps/a.png"; "/database/x" is outside
// because the prefix tested is "/data/"; a path equal to the base gives "" and is not outside.
std::string taPackRelative(const std::string& base, const std::string& path, bool* outside)
{
    *outside = false;
    if (path == base)
        return "";
    // With the root as base the prefix is "/" rather than "//".
    const std::string prefix = base == "/" ? "/" : base + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) {
        *outside = true;
        return "";
    }
    return path.substr(prefix.size());
}

bool CTaPackArchive::open(const char* path, bool progress)
{
    m_path = path;
    m_progress = progress;
    // Clears the entry set and all counters, so the same object can be opened for a new archive.
    m_entries.clear();
    m_files = m_failures = m_lineFiles = 0;
    m_bytes = m_lineBytes = 0;
    if (!m_writer.open(path))
        return fail("Failed to create archive %s: %s", path, m_writer.error().c_str());
    return true;
}

// Always returns false, so callers can write `return fail(...)`; each call counts one failure, and
// the message is cut at 1023 characters.
bool CTaPackArchive::fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    taPrint(ETALOG_ERROR, "%s", text);
    ++m_failures;
    return false;
}

bool CTaPackArchive::addDiskFile(const std::string& file, const std::string& entryName)
{
    // A repeated entry name counts as success without adding anything, so the first file added
    // under a name is the one kept, and later ones are not counted.
    if (m_entries.count(entryName))
        return true;
    if (!m_writer.addDiskFile(entryName.c_str(), file.c_str()))
        return fail("Failed to add file %s to archive %s (%s)", file.c_str(), m_path.c_str(), m_writer.error().c_str());
    // The size is taken only after the writer accepted the file, and it is added both to the
    // totals and to the current line.
    const uint64_t size = fileSize(file);
    m_entries.insert(entryName);
    ++m_files;
    ++m_lineFiles;
    m_bytes += size;
    m_lineBytes += size;
    return true;
}

void CTaPackArchive::progressLine(const char* what)
{
    // Prints only with progress on and files added since the last line; the line counters are
    // reset either way.
    if (m_progress && m_lineFiles > 0)
        printf("  %-40s %4d files  %10s   (total %d files, %s)\n", what, m_lineFiles, formatBytes(m_lineBytes).c_str(),
               m_files, formatBytes(m_bytes).c_str());
    fflush(stdout);
    m_lineFiles = 0;
    m_lineBytes = 0;
}

bool CTaPackArchive::close()
{
    if (!m_writer.close())
        return fail("Failed to write archive %s: %s", m_path.c_str(), m_writer.error().c_str());
    return true;
}

int taAddFileToArchive(const char* baseDirectory, const char* file, CTaPackArchive* archive, const char* entryName)
{
    // Resolved against the base folder (or the current directory) and matched for case on disk;
    // anything but a regular file counts as a failure.
    const std::string path = onDisk(absoluteOf(baseDirectory ? baseDirectory : ".", file));
    if (kindOf(path.c_str()) != ETAPATH_FILE) {
        archive->fail("Failed to read file path=%s", path.c_str());
        return -1;
    }
    return archive->addDiskFile(path, entryName) ? 0 : -1;
}

namespace {

// The search folder of `directory` below `base`, and its name relative to `base`; false (reported)
// when it lies outside `base`.
bool searchFolder(CTaPackArchive* archive, const char* directory, const char* baseDirectory, std::string* search,
                  std::string* relative)
{
    // The base is made absolute from the current directory, and `directory` is taken below it; an
    // empty `directory` is the base itself, with an empty relative name.
    const std::string base = absoluteOf(".", baseDirectory ? baseDirectory : ".");
    *search = absoluteOf(base, directory ? directory : "");
    bool outside = false;
    *relative = taPackRelative(base, *search, &outside);
    if (outside)
        return archive->fail("The folder '%s' is outside %s: its files would be stored under names that start with "
                             "\"../\", which a packed copy cannot read. Move it below that folder.",
                             directory, base.c_str());
    return true;
}

} // namespace

int taAddFilesToArchive(CTaPackArchive* archive, const char* directory, const char* baseDirectory, const char* pattern,
                        bool recursive)
{
    std::string search, relative;
    if (!searchFolder(archive, directory, baseDirectory, &search, &relative))
        return -1;
    // A folder that is missing or is not a folder is not a failure: nothing is added and 0 is
    // returned.
    const std::string found = onDisk(search);
    if (kindOf(found.c_str()) != ETAPATH_DIRECTORY)
        return 0;
    // Names as they are on disk, when the folder was written in another case.
    if (found != search) {
        // When the on-disk case differs, the relative name is computed again against the
        // case-matched base and kept only if it still lies inside.
        bool outside = false;
        const std::string onDiskRelative =
            taPackRelative(onDisk(absoluteOf(".", baseDirectory ? baseDirectory : ".")), found, &outside);
        if (!outside)
            relative = onDiskRelative;
    }
    // Both the pattern and the leaf are lowered, so matching ignores case; the pattern is tested
    // against the file name alone, not its subfolders.
    const std::string lowerPattern = lower(pattern);
    // Entry names are the folder's name relative to the base plus the path inside it: "shaders"
    // and "include/a.hlsli" give "shaders/include/a.hlsli".
    const std::string prefix = relative.empty() ? "" : relative + "/";
    int result = 0;
    walk(found, "", recursive, [&](const std::string& name, const std::string& full) {
        const size_t slash = name.find_last_of('/');
        const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
        if (!taPlatformMatchPattern(lowerPattern.c_str(), lower(leaf).c_str()))
            return;
        // A failed file does not stop the walk; it only makes the result -1.
        if (!archive->addDiskFile(full, prefix + name))
            result = -1;
    });
    return result;
}

int taAddFileSetToArchive(CTaPackArchive* archive, const char* directory, const char* baseDirectory, ETaPackSet set,
                          bool recursive)
{
    std::string search, relative;
    // Checked here so that a folder outside the base is reported once, before any pattern is
    // tried.
    if (!searchFolder(archive, directory, baseDirectory, &search, &relative))
        return -1;
    int result = 0;
    for (const char* pattern : taPackSetPatterns(set))
        if (taAddFilesToArchive(archive, directory, baseDirectory, pattern, recursive) != 0)
            result = -1;
    return result;
}

int taPackSceneFiles(CTaPackArchive& archive, const char* scenePath)
{
    const std::string scene = onDisk(absoluteOf(".", scenePath));
    const size_t slash = scene.find_last_of('/');
    const std::string base = scene.substr(0, slash);
    // Failures are counted from here, so the result is the number of problems added by this call.
    const int before = archive.failures();
    if (kindOf(scene.c_str()) != ETAPATH_FILE) {
        archive.fail("Failed to read file path=%s", scene.c_str());
        return 1;
    }
    // These patterns are searched through the scene folder's whole tree.
    for (const char* pattern : {"*.x", "*.tmorph", "*.obj", "*.mtl", "*.lwo"})
        taAddFilesToArchive(&archive, "", base.c_str(), pattern, true);
    archive.progressLine("scene files");
    taAddFileSetToArchive(&archive, "", base.c_str(), ETAPACK_IMAGES, true);
    archive.progressLine("images");
    // The scene is stored as "tarv.tscn" whatever its own name.
    taAddFileToArchive(base.c_str(), scene.c_str(), &archive, "tarv.tscn");
    for (const char* pattern : {"*.lwo", "*.lws"})
        taAddFilesToArchive(&archive, "scene_backup", base.c_str(), pattern);
    archive.progressLine("the scene and its LightWave files");
    return archive.failures() - before;
}

int taPackDirectoryFiles(CTaPackArchive& archive, const char* directory)
{
    const std::string found = onDisk(absoluteOf(".", directory));
    if (kindOf(found.c_str()) != ETAPATH_DIRECTORY) {
        archive.fail("Failed to open folder %s", directory);
        return 1;
    }
    const int before = archive.failures();
    // Every file of the tree is added, named relative to the folder itself.
    taAddFilesToArchive(&archive, "", found.c_str(), "*", true);
    archive.progressLine(directory);
    return archive.failures() - before;
}

std::vector<STaPackListLine> taPackParseList(const std::string& text)
{
    std::vector<STaPackListLine> lines;
    size_t i = 0;
    while (i < text.size()) {
        // Skips leading blanks and line ends, so blank lines and indentation produce no entry.
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        std::string line = text.substr(i, end - i);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        i = end;
        if (line.empty())
            continue;
        const size_t cut = line.find_last_of("/\\");
        if (cut == std::string::npos || cut == 0)
            lines.push_back({"", cut == 0 ? line.substr(1) : line});
        else
            lines.push_back({line.substr(0, cut), line.substr(cut + 1)});
    }
    return lines;
}

int taPackListFiles(CTaPackArchive& archive, const char* listPath)
{
    STaFileBlock block = taReadWholeFile(listPath);
    if (!block.data) {
        archive.fail("Failed to read  %s", listPath);
        return 1;
    }
    const int before = archive.failures();
    // The text is copied with its explicit size, so the list file needs no terminating zero byte.
    const std::string text(reinterpret_cast<const char*>(block.data.get()), block.size);
    for (const STaPackListLine& line : taPackParseList(text)) {
        const int filesBefore = archive.files();
        taAddFilesToArchive(&archive, line.directory.c_str(), ".", line.pattern.c_str());
        const std::string what = (line.directory.empty() ? "" : line.directory + "/") + line.pattern;
        // Warns only when the line added no file and the list has caused no failure so far.
        if (archive.files() == filesBefore && archive.failures() == before)
            taPrint(ETALOG_WARN, "%s: no file matches %s", listPath, what.c_str());
        archive.progressLine(what.c_str());
    }
    return archive.failures() - before;
}

int taPackDemoFiles(CTaPackArchive& archive, const char* scriptPath, const STaPackDemoSources& sources)
{
    const std::string script = onDisk(absoluteOf(".", scriptPath));
    // The script's folder is the base for every path the demo names.
    const std::string base = script.substr(0, script.find_last_of('/'));
    const int before = archive.failures();
    for (const std::string& directory : sources.directories) {
        std::string search, relative;
        // searchFolder has already reported a folder outside the base, so the loop moves on to the
        // next one.
        if (!searchFolder(&archive, directory.c_str(), base.c_str(), &search, &relative))
            continue;
        if (kindOf(onDisk(search).c_str()) != ETAPATH_DIRECTORY) {
            archive.fail("The folder '%s' named by %s does not exist", directory.c_str(), scriptPath);
            continue;
        }
        for (ETaPackSet set : {ETAPACK_SCENE_FILES, ETAPACK_IMAGES, ETAPACK_SHADER_SOURCES})
            taAddFileSetToArchive(&archive, directory.c_str(), base.c_str(), set, true);
        archive.progressLine(directory.c_str());
    }
    if (!sources.shadersDirectory.empty()) {
        for (const char* pattern : {"*.fx", "*.hlsl", "*.dae", "*.xml", "*.h", "*.hlsli"})
            taAddFilesToArchive(&archive, sources.shadersDirectory.c_str(), base.c_str(), pattern);
        archive.progressLine(sources.shadersDirectory.c_str());
    }
    // The script is stored as "tarv.demo.ini" whatever its own name.
    taAddFileToArchive(base.c_str(), script.c_str(), &archive, "tarv.demo.ini");
    if (!sources.musicDirectory.empty())
        taAddFileSetToArchive(&archive, sources.musicDirectory.c_str(), base.c_str(), ETAPACK_MUSIC);
    // The loading-screen files are optional: each is added under its own name only when it exists
    // beside the script.
    for (const char* name : {"loading.png", "loading.hlsl"})
        if (kindOf(onDisk(base + "/" + name).c_str()) == ETAPATH_FILE)
            taAddFileToArchive(base.c_str(), name, &archive, name);
    archive.progressLine("the script, its music and loading screen");
    return archive.failures() - before;
}

int taPackRun(const STaPackJob& job)
{
    const std::string output = absoluteOf(".", job.output);
    char engineReal[4096], outputReal[4096];
    // realpath resolves links, so the running executable is recognised under another name; an
    // output that does not exist yet fails realpath and passes this test.
    if (realpath(job.engine.c_str(), engineReal) && realpath(output.c_str(), outputReal) &&
        strcmp(engineReal, outputReal) == 0) {
        taError("Cannot pack into %s: it is the running executable itself", output.c_str());
        return -1;
    }
    printf("Packing into %s\n", output.c_str());
    // 1. The copy. A data-file copy must not carry an older packed set: it would be read instead.
    if (taCopyExecutable(job.engine.c_str(), output.c_str()) != 0)
        return -1;
    // In data-file mode, a packed set already stamped into the copy is removed; if that removal
    // fails, the copy is deleted.
    STaPackTrailer trailer;
    if (job.dataFile && taFindPackTrailer(output.c_str(), TA_RESOURCE_PACKED, &trailer) &&
        taUnstampResource(output.c_str(), TA_RESOURCE_PACKED) != 0) {
        unlink(output.c_str());
        return -1;
    }
    // 2. The archive, named after the copy.
    const std::string dataFile = taPackedDataFileOf(output.c_str());
    // In stamped mode the archive is built as a ".tmp" file and deleted once it has been stamped
    // into the copy.
    const std::string archivePath = job.dataFile ? dataFile : dataFile + ".tmp";
    // A leftover archive is deleted first; if that fails, the copy is removed and nothing else is
    // done.
    if (kindOf(archivePath.c_str()) != ETAPATH_MISSING && unlink(archivePath.c_str()) != 0) {
        taError("Failed to delete archive file %s", archivePath.c_str());
        unlink(output.c_str());
        return -1;
    }
    // Deletes both the copy and the archive, so a failed run leaves neither behind; always returns
    // -1.
    auto abandon = [&](const char* why, int problems) {
        unlink(output.c_str());
        unlink(archivePath.c_str());
        taError("Packing %s failed (%s%s): nothing was written", output.c_str(), why,
                problems > 0 ? (", " + std::to_string(problems) + " problem(s) listed above").c_str() : "");
        return -1;
    };
    CTaPackArchive archive;
    if (!archive.open(archivePath.c_str(), true))
        return abandon("the archive could not be made", 0);
    // 3. The command's own files.
    if (job.ownFiles)
        job.ownFiles(archive);
    // 4. The engine's folders, named relative to the engine's directory.
    const char* engineDirectory = job.engineDirectory.c_str();
    if (job.withCache) {
        taAddFileSetToArchive(&archive, "shadersCache", engineDirectory, ETAPACK_SHADER_CACHE);
        archive.progressLine("shadersCache");
    }
    for (const char* directory : taPackShaderDirectories()) {
        taAddFileSetToArchive(&archive, directory, engineDirectory, ETAPACK_SHADER_SOURCES);
        archive.progressLine(directory);
    }
    taAddFileSetToArchive(&archive, "textures", engineDirectory, ETAPACK_IMAGES);
    archive.progressLine("textures");
    // Any failure, including those from ownFiles, abandons the whole pack before the archive is
    // closed.
    if (archive.failures() > 0)
        return abandon("some files could not be packed", archive.failures());
    if (archive.files() == 0)
        return abandon("there is nothing to pack", 0);
    if (!archive.close())
        return abandon("the archive could not be written", 0);
    // The size is read before the archive is deleted in stamped mode.
    const uint64_t archiveSize = fileSize(archivePath);
    // 5. Stamp, or leave the archive beside the copy.
    if (!job.dataFile) {
        if (taStampResource(output.c_str(), archivePath.c_str(), job.resource) != 0)
            return abandon("the archive could not be stamped", 0);
        unlink(archivePath.c_str());
        printf("Packed %d files (%s, %s compressed) into %s as resource %d\n", archive.files(),
               formatBytes(archive.bytes()).c_str(), formatBytes(archiveSize).c_str(), output.c_str(), job.resource);
    } else {
        printf("Packed %d files (%s, %s compressed) into %s beside %s\n", archive.files(),
               formatBytes(archive.bytes()).c_str(), formatBytes(archiveSize).c_str(), dataFile.c_str(), output.c_str());
    }
    fflush(stdout);
    return 0;
}
