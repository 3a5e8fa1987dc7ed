#pragma once

#include "regions/ReportSink.h"

#include <QFile>
#include <QString>
#include <vtkType.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class FileReplacement;
class Region;
class vtkPoints;
struct PointSource;

// What the mesh and point-cloud readers and writers share.
//
// Orientation: a region stores its faces in the opposite turn to the files' own
// (an STL facet (a, b, c) is kept as (a, c, b)); the actors flip their normals to match.
// So every reader reverses the faces it reads and every writer reverses them back,
// and a file read and written in the same format keeps its faces' orientation.

// The polygonal document's loose regions, where the readers' one-argument forms append;
// null without a main window.
std::vector<Region*>* documentRegions();

// Every polygonal region in the writers' order: the groups' regions, group by group,
// then the loose regions (meshes and point clouds alike).
std::vector<Region*> regionsToWrite();

// The path up to its last "." (empty when there is none after the first character),
// then of that the part after its last "/" when that "/" is not the first character.
QString fileBaseName(const QString& path);

enum class FileOpening
{
    Opened,
    Failed,
    NotRegular
};
// Opens the file of the QFile's name for reading, never waiting for a writer; a FIFO, a device
// or a folder is not opened.
FileOpening openRegularFile(QFile& file);
// The reader's text for a file it cannot open, marked for one that is no regular file.
QString notRegularFile(const QString& unopened);

// A file's bytes, mapped read-only while the reader works on them, or read into memory where
// the file cannot be mapped.
class FileBytes
{
public:
    // False when the file cannot be opened (see openRegularFile) or read, or its bytes cannot be held.
    bool open(const QString& path);
    // What a false open is told as: "Out of memory" when the bytes could not be held, else
    // the reader's text for a file it cannot open, marked when it is no regular file.
    QString failure(const QString& unopened) const;
    std::string_view text() const { return {data, static_cast<size_t>(length)}; }

private:
    QFile file;
    std::unique_ptr<char[]> copy;
    const char* data = "";
    qint64 length = 0;
    bool outOfMemory = false;
    bool notRegular = false;
};

// What a simple reader says of a file it refuses, "Unable to read <format> <path>: <problem>";
// gives false, for the reader to return.
using Refusal = std::function<bool(const QString& problem)>;

// The frame of the simple readers: the file's bytes (see FileBytes) handed to parse, which reads
// them into the reader's regions and tells what is wrong through refuse or report. A file that
// cannot be opened is reported as openFailure followed by its path, and memory that runs out as
// "Out of memory"; those and a parse that gives false give false.
bool readMappedFile(const QString& path, const QString& format, const ReportSink& report,
                    const std::function<bool(std::string_view text, const Refusal& refuse)>& parse,
                    const QString& openFailure = "Unable to open file: ");

// The lines of a text in turn, each of any length, without its LF or CRLF end.
class LineReader
{
public:
    explicit LineReader(std::string_view text) : rest(text) {}
    bool next(std::string_view& line);
    bool atEnd() const { return rest.empty(); }
    std::string_view remaining() const { return rest; }

private:
    std::string_view rest;
};

// Where the pieces begin that split the text at line starts into pieces of about the given
// size (each but the last takes at least that many bytes and then the rest of its line), then
// the text's size; a text to be parsed in pieces side by side.
std::vector<size_t> linePieces(std::string_view text, size_t pieceBytes);

// The lines of a text as LineReader gives them, the last one counted also without its line end.
size_t lineCount(std::string_view text);

// White space as the readers take it: blanks, tabs and line ends.
inline bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text without the white space at its ends.
std::string_view trimmed(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);
// The same in any letter case.
bool startsWithAnyCase(std::string_view text, std::string_view prefix);

// Each takes the next number off the front of the text after any white space (line ends
// included), read in the C locale whatever the user's locale. Without a number there
// they return false and leave the text as it was.
bool takeNumber(std::string_view& text, float& value);
bool takeNumber(std::string_view& text, double& value);
bool takeNumber(std::string_view& text, long long& value);
// The next run of characters other than white space (empty at the end of the text).
std::string_view takeWord(std::string_view& text);

// Whether every coordinate of the points is a finite number.
bool allFinite(const PointSource& points);
bool allFinite(vtkPoints* points);
// What a reader says of a file that holds a coordinate that is not a finite number.
extern const char* const notFiniteCoordinate;

// Makes the points of a cloud of exactly equal coordinates one, keeping the first of each in
// file order, with its colour (three bytes per point) when given, and drops the points with a
// coordinate that is not a finite number (scanners write "nan" for a missed return).
void cleanCloudPoints(std::vector<float>& xyz, std::vector<unsigned char>* colors);

// A new region of these float points with per-point "Colors" when given, and its actor built.
// With cells (count, then that many point numbers, per cell; every number names a point) the
// region is a surface, cleaned as its actor would clean it: equal points made one, in the
// order the cells first use them, and cells that collapse below three corners left out; null
// when a point has a coordinate that is not a finite number. Without cells it is a cloud of
// the points as given.
Region* makeRegion(const QString& name, const std::vector<float>& xyz,
                   const std::vector<vtkIdType>* cells, const std::vector<unsigned char>* colors);

// Appends the surface region makeRegion makes of the cells, or refuses the file: when a point,
// used by a cell or not, has a coordinate that is not a finite number, or every cell collapses
// (such a region would show nothing).
bool addSurfaceRegion(std::vector<Region*>& regions, const QString& name, const std::vector<float>& xyz,
                      const std::vector<vtkIdType>& cells, const std::vector<unsigned char>* colors,
                      const Refusal& refuse);

// A new surface region of triangles given by their corners (three after three, in the
// region's turn), cleaned as makeRegion cleans a surface, and its actor built; null when
// every triangle collapses or a corner has a coordinate that is not a finite number.
Region* makeTriangleRegion(const QString& name, const PointSource& corners);

// The number of points and of polygons of all the regions together.
struct MeshTotals
{
    explicit MeshTotals(const std::vector<Region*>& regions);
    vtkIdType points = 0;
    vtkIdType faces = 0;
};

// One line per point of the region: the prefix, then x, y and z apart by the separator,
// in the stream's number format.
void writeRegionPoints(std::ostream& out, const Region* region, const char* prefix, const char* separator,
                       const char* lineEnd);
// Runs visit with the vertex count and the vertex numbers of every polygon of the region, in
// order; nothing for a region without points or polygons.
void forEachPolygon(const Region* region, const std::function<void(vtkIdType n, const vtkIdType* ids)>& visit);
// One line per polygon of the region, "\n" line ends: the keyword, or without one the vertex
// count, then " " and the number of each vertex (its index plus the offset) in the files' turn.
void writeRegionFaces(std::ostream& out, const Region* region, vtkIdType offset, const char* keyword);
// Every region's points in turn, without a prefix.
void writePointLines(std::ostream& out, const std::vector<Region*>& regions, const char* separator,
                     const char* lineEnd);
// Every region's polygons in turn, numbered among all the points written, vertex counts first.
void writeFaceLines(std::ostream& out, const std::vector<Region*>& regions);

// Opens the stream for writing in binary mode, numbers in the C locale, on the new file of the
// replacement; false when it cannot be made.
bool openForWriting(std::ofstream& stream, FileReplacement& file);
// Closes the stream and puts the file in place of the path's; a failed write, close or rename
// is reported and gives false, with the earlier file as it was.
bool finishWriting(std::ofstream& stream, FileReplacement& file, const QString& path, const ReportSink& report);

// The frame of the simple writers: write fills a stream opened as openForWriting opens it, on a
// new file that finishWriting then puts in place of the path's. A new file that cannot be made is
// reported as openFailure; it and a failed write give false, with the earlier file as it was.
bool writeReplacingFile(const QString& path, const QString& openFailure, const ReportSink& report,
                        const std::function<void(std::ostream& out)>& write);
