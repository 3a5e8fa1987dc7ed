#pragma once

#include "platform/Ccmio.h"

#include <QByteArray>

#include <algorithm>
#include <vector>

// A STAR-CCM+ file library over one file held in memory: a state with one processor, its
// vertices and the boundary face sets of its topology. It keeps the calls' rules (an error
// already set makes a call do nothing) and counts what is left open.
class CcmioTestBackend : public Ccmio
{
public:
    // The file: the one path that opens, and what it holds.
    QByteArray path;
    bool hasState = true;
    bool hasSolution = true;
    bool processorReadable = true;
    float scale = 1.0f;
    std::vector<int> vertexIds;
    std::vector<float> coordinates;
    // Per set of boundary faces its stream: per face the vertex count, then the vertex IDs.
    std::vector<std::vector<int>> boundaries;

    int openEntities = 0;

    CCMIOError CCMIOOpenFile(CCMIOError* err, const char* givenPath, CCMIOIOType, CCMIOID* root) override
    {
        if (err && *err != kCCMIONoErr)
            return *err;
        if (givenPath != path)
            return fail(err, kCCMIONoFileErr);
        return give(root, Root);
    }

    CCMIOError CCMIONextEntity(CCMIOError* err, CCMIOID parent, CCMIOEntity type, int* index, CCMIOID* next) override
    {
        if (err && *err != kCCMIONoErr)
            return *err;
        if (parent.node == Root && type == kCCMIOState && hasState && *index == 0)
            return advance(index, next, State);
        if (parent.node == State && type == kCCMIOProcessor && *index == 0)
            return advance(index, next, Processor);
        if (parent.node == Topology && type == kCCMIOBoundaryFaces && size_t(*index) < boundaries.size())
            return advance(index, next, FirstBoundary + *index);
        return fail(err, kCCMIONoNodeErr);
    }

    CCMIOError CCMIOReadProcessor(CCMIOError* err, CCMIOID processor, CCMIOID* vertices, CCMIOID* topology,
                                  CCMIOID*, CCMIOID* solution) override
    {
        if (err && *err != kCCMIONoErr)
            return *err;
        if (processor.node != Processor || !processorReadable || (solution && !hasSolution))
            return fail(err, kCCMIONoNodeErr);
        give(vertices, Vertices);
        give(topology, Topology);
        return solution ? give(solution, Solution) : kCCMIONoErr;
    }

    CCMIOError CCMIOEntitySize(CCMIOError* err, CCMIOID entity, CCMIOSize* size, CCMIOSize*) override
    {
        if (err && *err != kCCMIONoErr)
            return *err;
        if (entity.node == Vertices)
            *size = CCMIOSize(vertexIds.size());
        else if (const std::vector<int>* stream = boundary(entity))
            *size = faceCount(*stream);
        else
            return fail(err, kCCMIOBadParameterErr);
        return kCCMIONoErr;
    }

    CCMIOError CCMIOReadVerticesf(CCMIOError* err, CCMIOID vertices, int* dimension, float* givenScale,
                                  CCMIOID* mapId, float* values, CCMIOIndex start, CCMIOIndex end) override
    {
        if (err && *err != kCCMIONoErr)
            return *err;
        if (vertices.node != Vertices || start < 0 || end > CCMIOIndex(vertexIds.size()))
            return fail(err, kCCMIOBadParameterErr);
        *dimension = 3;
        *givenScale = scale;
        mapId->node = VertexMap;
        std::copy(coordinates.begin() + 3 * start, coordinates.begin() + 3 * end, values);
        return kCCMIONoErr;
    }

    CCMIOError CCMIOReadMap(CCMIOError* err, CCMIOID mapId, int* map, CCMIOIndex start, CCMIOIndex end) override
    {
        if (err && *err != kCCMIONoErr)
            return *err;
        if (mapId.node != VertexMap || start < 0 || end > CCMIOIndex(vertexIds.size()))
            return fail(err, kCCMIOBadParameterErr);
        std::copy(vertexIds.begin() + start, vertexIds.begin() + end, map);
        return kCCMIONoErr;
    }

    CCMIOError CCMIOReadFaces(CCMIOError* err, CCMIOID faces, CCMIOEntity, CCMIOID* mapId, CCMIOSize* streamSize,
                              int* stream, CCMIOIndex, CCMIOIndex) override
    {
        if (err && *err != kCCMIONoErr)
            return *err;
        const std::vector<int>* held = boundary(faces);
        if (!held)
            return fail(err, kCCMIOBadParameterErr);
        if (mapId)
            mapId->node = FaceMap;
        if (streamSize)
            *streamSize = CCMIOSize(held->size());
        if (stream)
            std::copy(held->begin(), held->end(), stream);
        return kCCMIONoErr;
    }

    CCMIOError CCMIOCloseFile(CCMIOError* err, CCMIOID) override
    {
        if (err && *err != kCCMIONoErr)
            return *err;
        --openEntities;
        return kCCMIONoErr;
    }

private:
    enum Node { Root, State, Processor, Vertices, Topology, Solution, VertexMap, FaceMap, FirstBoundary };

    static CCMIOError fail(CCMIOError* err, CCMIOError code)
    {
        if (err)
            *err = code;
        return code;
    }

    // Hands out an entity that the caller closes.
    CCMIOError give(CCMIOID* id, int node)
    {
        id->node = node;
        ++openEntities;
        return kCCMIONoErr;
    }

    static CCMIOError advance(int* index, CCMIOID* next, int node)
    {
        next->node = node;
        ++*index;
        return kCCMIONoErr;
    }

    const std::vector<int>* boundary(CCMIOID entity) const
    {
        const int set = entity.node - FirstBoundary;
        return set >= 0 && size_t(set) < boundaries.size() ? &boundaries[size_t(set)] : nullptr;
    }

    static CCMIOSize faceCount(const std::vector<int>& stream)
    {
        CCMIOSize count = 0;
        for (size_t at = 0; at < stream.size(); at += size_t(std::max(stream[at], 0)) + 1)
            ++count;
        return count;
    }
};
