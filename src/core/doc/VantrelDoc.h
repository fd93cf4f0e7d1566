#pragma once

#include "doc/ImportDoor.h"
#include "hpgl/HpglFile.h"
#include "hpgl/PltExport.h"
#include "model/PageArchive.h"
#include "model/Page.h"
#include "model/ViewMap.h"

#include <string>
#include <vector>

namespace vantrel {

class CSettings;

// What an import does to the list, on a list of pages: normalise every page and drop those left
// without curves; split the last page by the page length when it is set.
void PreparePageList(std::vector<COnePage>& pages, const CSettings& settings);
void SplitByPageLength(std::vector<COnePage>& pages, const CSettings& settings);
void SplitLastPage(std::vector<COnePage>& pages, int32_t length);

// Reads the file at `path` through the import door into pages, as an import adds them to the list
// (normalised, those left without curves dropped, the last split by the page length), without
// touching any list: a worker thread may run it.
ImportedPages ImportPages(const std::string& path, const CSettings& settings);

// The document: the page list, index 0 being the next page to work. It sends no notifications;
// its callers refresh the views after each change. Settings are read at the moment each
// operation runs, so a change made in a dialog applies to the next import or export.
class CVantrelDoc {
public:
    explicit CVantrelDoc(const CSettings& settings) : m_settings(settings) {}

    std::vector<COnePage> m_Pages;

    // Reads a plot file, DXF or SVG drawing or page archive through the import door
    // (doc/ImportDoor.h); when it is read, appends its pages, runs PreparePages and splits the last
    // page by the page length. Returns the ImportResult or HpglLoadResult; on failure
    // LastImportError says why and the list is unchanged.
    int ImportPltFile(const std::string& path);
    const std::string& LastImportError() const { return m_lastImportError; }
    // The instructions the last import read and did not carry out, by mnemonic.
    const IgnoredCounts& LastImportIgnored() const { return m_lastImportIgnored; }
    // Imported pages carry the SHA-256 of their file's bytes for the production record; a
    // program that records nothing spares the second reading of every file.
    void HashImportedFiles(bool hash) { m_hashFiles = hash; }

    void PreparePages();
    void SplitLastPage(int32_t length);
    void DeletePage(size_t index);
    void DeleteAllPages();
    void MovePage(size_t from, size_t to);

    void ClearSelection(size_t page);
    // Each curve is tested with the map of its tool (ToolMaps::Same for the plain view).
    void ToggleCurveAt(size_t page, const ToolMaps& maps, Point screen);
    void SelectInRect(size_t page, const ToolMaps& maps, const ScreenRect& rect, bool crossing);

    // Replaces the page list with the pages of an archive; a damaged archive changes nothing.
    Result OpenArchive(const std::string& path);
    // Writes the whole list as one HP-GL file; a file that cannot be written changes nothing.
    // On success the file's size goes to `bytes` when given.
    Result ExportPlt(const std::string& path, size_t* bytes = nullptr) const;

private:
    const CSettings& m_settings;
    bool m_hashFiles = true;
    std::string m_lastImportError;
    IgnoredCounts m_lastImportIgnored;
};

} // namespace vantrel
