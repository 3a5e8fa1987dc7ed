#include "support/ReaderSink.h"

#include "regions/Region.h"
#include "regions/RegionGroup.h"

ReaderSink::~ReaderSink()
{
    for (RegionGroup* group : groups)
        delete group;
    for (Region* region : regions)
        delete region;
}

ImportContext ReaderSink::context()
{
    ImportContext context;
    context.groups = &groups;
    context.regions = &regions;
    context.reportError = report();
    return context;
}

ReportSink ReaderSink::report()
{
    return [this](const QString& text) { errors << text; };
}
