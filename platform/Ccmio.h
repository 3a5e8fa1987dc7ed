#pragma once

#include <cstdint>

// The calls of the STAR-CCM+ file library (ccmio) that the STAR-CCM+ reader makes, with the
// reader's view of their arguments. The vendor's library is not part of this build: the
// library the program has, ccmioLibrary(), opens no file and says so with
// kCCMIOLibraryMissingErr. Tests read through a backend of their own.
//
// Every call but the opening one takes the address of an error variable; a call made while
// that variable holds an error does nothing and returns it, so a sequence of calls can be
// checked once at its end. A null error address means the call only returns its result.

enum CCMIOError
{
    kCCMIONoErr = 0,
    kCCMIONoFileErr,
    kCCMIONoNodeErr,
    kCCMIOBadParameterErr,
    kCCMIOCorruptFileErr,
    kCCMIOLibraryMissingErr,
};

// The entity kinds the reader asks for.
enum CCMIOEntity
{
    kCCMIOBoundaryFaces = 4,
    kCCMIOState = 10,
    kCCMIOProcessor = 11,
};

enum CCMIOIOType
{
    kCCMIORead = 0,
};

// Names one entity of an open file (the file itself, a state, a processor, its vertices,
// topology, solution or maps, a set of boundary faces); passed by value.
struct CCMIOID
{
    int node = -1;
    int type = 0;
};

using CCMIOSize = std::int64_t;
using CCMIOIndex = std::int64_t;

class Ccmio
{
public:
    virtual ~Ccmio() = default;

    // Opens the file at path (in the file system's encoding); the result is the error.
    virtual CCMIOError CCMIOOpenFile(CCMIOError* err, const char* path, CCMIOIOType mode, CCMIOID* root) = 0;
    // The entity of the kind after the one *index names among the parent's; advances *index.
    // kCCMIONoNodeErr when there is no further one.
    virtual CCMIOError CCMIONextEntity(CCMIOError* err, CCMIOID parent, CCMIOEntity type, int* index,
                                       CCMIOID* next) = 0;
    // The processor's vertices and topology; its initial field and solution where the
    // addresses are not null.
    virtual CCMIOError CCMIOReadProcessor(CCMIOError* err, CCMIOID processor, CCMIOID* vertices, CCMIOID* topology,
                                          CCMIOID* initialField, CCMIOID* solution) = 0;
    // The number of items of the entity (vertices, faces); the largest item where maximum is
    // not null.
    virtual CCMIOError CCMIOEntitySize(CCMIOError* err, CCMIOID entity, CCMIOSize* size, CCMIOSize* maximum) = 0;
    // The coordinates of the vertices start .. end - 1, dimension values each, the scale
    // that turns them into metres and the map of their vertex IDs.
    virtual CCMIOError CCMIOReadVerticesf(CCMIOError* err, CCMIOID vertices, int* dimension, float* scale,
                                          CCMIOID* mapId, float* coordinates, CCMIOIndex start, CCMIOIndex end) = 0;
    // The IDs of the map's entries start .. end - 1.
    virtual CCMIOError CCMIOReadMap(CCMIOError* err, CCMIOID mapId, int* map, CCMIOIndex start, CCMIOIndex end) = 0;
    // The faces start .. end - 1 (start and end 0: all) as a stream: per face its vertex
    // count, then that many vertex IDs. Each of mapId, streamSize (the stream's length in
    // ints) and stream is filled where it is not null.
    virtual CCMIOError CCMIOReadFaces(CCMIOError* err, CCMIOID faces, CCMIOEntity type, CCMIOID* mapId,
                                      CCMIOSize* streamSize, int* stream, CCMIOIndex start, CCMIOIndex end) = 0;
    // Releases the entity; the file itself is closed when its root is.
    virtual CCMIOError CCMIOCloseFile(CCMIOError* err, CCMIOID entity) = 0;
};

// The STAR-CCM+ file library of this program.
Ccmio& ccmioLibrary();
