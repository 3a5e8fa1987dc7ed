/*
 * Answers each call of the Ccmio interface through one shared helper that reports an error and
 * leaves the other arguments untouched, so node, count and coordinate variables keep what the
 * caller put in them.
 */
#include "platform/Ccmio.h"

namespace {

// Stands where the vendor's library would: it has no Debian package and its file format is
// not published, so no call can succeed.
class MissingCcmioLibrary : public Ccmio
{
public:
    CCMIOError CCMIOOpenFile(CCMIOError* err, const char*, CCMIOIOType, CCMIOID*) override { return fail(err); }
    CCMIOError CCMIONextEntity(CCMIOError* err, CCMIOID, CCMIOEntity, int*, CCMIOID*) override { return fail(err); }
    CCMIOError CCMIOReadProcessor(CCMIOError* err, CCMIOID, CCMIOID*, CCMIOID*, CCMIOID*, CCMIOID*) override
    {
        return fail(err);
    }
    CCMIOError CCMIOEntitySize(CCMIOError* err, CCMIOID, CCMIOSize*, CCMIOSize*) override { return fail(err); }
    CCMIOError CCMIOReadVerticesf(CCMIOError* err, CCMIOID, int*, float*, CCMIOID*, float*, CCMIOIndex,
                                  CCMIOIndex) override
    {
        return fail(err);
    }
    CCMIOError CCMIOReadMap(CCMIOError* err, CCMIOID, int*, CCMIOIndex, CCMIOIndex) override { return fail(err); }
    CCMIOError CCMIOReadFaces(CCMIOError* err, CCMIOID, CCMIOEntity, CCMIOID*, CCMIOSize*, int*, CCMIOIndex,
                              CCMIOIndex) override
    {
        return fail(err);
    }
    CCMIOError CCMIOCloseFile(CCMIOError* err, CCMIOID) override { return fail(err); }

private:
    static CCMIOError fail(CCMIOError* err)
    {
        // Only a clear variable is set: one that comes in as kCCMIOCorruptFileErr keeps that value
        // and is returned with it, so the first error of a sequence survives to its end.
        if (err && *err == kCCMIONoErr)
            *err = kCCMIOLibraryMissingErr;
        return err ? *err : kCCMIOLibraryMissingErr;
    }
};

} // namespace

Ccmio& ccmioLibrary()
{
    // Built on the first call and kept until the program exits; it has no data members, so callers
    // share nothing but the object itself.
    static MissingCcmioLibrary library;
    return library;
}
