#include "importers/NastranReader.h"

#include "importers/TextLines.h"

#include "regions/Region.h"

#include <QFile>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace {

// Stops a read; an empty text means the message has been shown already.
struct ReadStopped
{
    QString message;
};

// An element card: how many grid points it names (fields 4 on) and the polygons they make.
struct ElementKind
{
    const char* prefix;
    int gridCount;
    std::vector<std::vector<int>> faces;

    int reserve() const
    {
        int ints = 0;
        for (const auto& face : faces)
            ints += int(face.size()) + 1;
        return ints;
    }
};

// Tried in this order, so that "CTRIAX6" wins over "CTRIA".
const ElementKind elementKinds[] = {
    {"CTRIAX6", 6, {{0, 2, 4}}},
    {"CTRIA", 3, {{0, 1, 2}}},
    {"CQUAD", 4, {{0, 1, 2, 3}}},
    {"CTETRA", 4, {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {0, 2, 1}}},
    {"CPENTA", 6, {{0, 1, 2}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}}},
    {"CHEXA", 8, {{0, 1, 2, 3}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}}},
};
const char* const unsupportedSystems[] = {"CORD1C", "CORD1R", "CORD1S", "CORD2C", "CORD2S"};
constexpr int maxGrids = 8;

// One card: its name and its data fields (field 2 on) over its line and its continuation
// lines, laid out as in small field: eight fields a line, four in large field.
struct Card
{
    enum class Kind { Other, Grid, Element, CoordSystem, UnsupportedSystem };

    Kind kind = Kind::Other;
    const ElementKind* element = nullptr;
    QByteArray name;
    bool largeField = false;
    QByteArray line;
    QList<QByteArray> fields;

    // Field n (2 for the one after the name); empty where the card does not reach.
    QByteArray field(int n) const { return fields.value(n - 2); }
    int integer(int n) const { return field(n).trimmed().toInt(); }
};

// A line goes on with the card before it only when its first field is a continuation mark:
// "+" or "*" (large field), a leading comma in free field, or blank columns before data.
bool isContinuation(const QByteArray& line)
{
    if (line.isEmpty())
        return false;
    const char first = line[0];
    if (first == '+' || first == '*' || first == ',')
        return true;
    return first == ' ' && !line.trimmed().isEmpty();
}

// Adds the data fields of one line of a card. A free-field line may hold more fields than
// one line of its form; its field after them is then data, not a continuation mark.
void appendFields(const QByteArray& line, bool largeField, QList<QByteArray>& fields)
{
    const int perLine = largeField ? 4 : 8;
    const int before = fields.size();
    if (line.contains(',')) {
        const QList<QByteArray> pieces = line.split(',');
        int end = pieces.size();
        if (end > perLine + 1) {
            const QByteArray mark = pieces[perLine + 1].trimmed();
            if (mark.isEmpty() || mark.startsWith('+') || mark.startsWith('*'))
                end = perLine + 1;
        }
        for (int i = 1; i < end; ++i)
            fields.append(pieces[i]);
    } else {
        const int width = largeField ? 16 : 8;
        for (int i = 0; i < perLine; ++i)
            fields.append(line.mid(8 + width * i, width));
    }
    while (fields.size() - before < perLine)
        fields.append(QByteArray());
}

// "$" starts a comment wherever it stands: a line blank before it is a comment line, and a
// card's line ends there.
bool isComment(const QByteArray& line)
{
    const int dollar = line.indexOf('$');
    return dollar >= 0 && line.left(dollar).trimmed().isEmpty();
}

void classify(Card& card)
{
    const QByteArray& line = card.line;
    const int comma = line.indexOf(',');
    card.name = (comma >= 0 ? line.left(comma) : line.left(8)).trimmed();
    card.largeField = card.name.endsWith('*');
    const QByteArray name = card.largeField ? card.name.left(card.name.size() - 1) : card.name;
    if (name == "GRID") {
        card.kind = Card::Kind::Grid;
        return;
    }
    for (const ElementKind& kind : elementKinds) {
        if (name.startsWith(kind.prefix)) {
            card.kind = Card::Kind::Element;
            card.element = &kind;
            return;
        }
    }
    if (name == "CORD2R") {
        card.kind = Card::Kind::CoordSystem;
        return;
    }
    for (const char* system : unsupportedSystems)
        if (name == system)
            card.kind = Card::Kind::UnsupportedSystem;
}

// The cards of a deck, each with its continuation lines; comment lines are passed over.
class Deck
{
public:
    explicit Deck(QFile& file)
        : lines(rewound(file))
    {
    }

    // False at the end of the deck.
    bool next(Card& card)
    {
        QByteArray line;
        do {
            if (!nextLine(line))
                return false;
        } while (isContinuation(line) || isComment(line));
        card = Card();
        card.line = line;
        classify(card);
        appendFields(line, card.largeField, card.fields);
        while (nextLine(line)) {
            if (isComment(line))
                continue;
            if (!isContinuation(line)) {
                held = line;
                holding = true;
                break;
            }
            appendFields(line, line.startsWith('*') || (card.largeField && !line.startsWith('+')), card.fields);
        }
        return true;
    }

private:
    bool nextLine(QByteArray& line)
    {
        if (holding) {
            holding = false;
            line = held;
            return true;
        }
        if (!lines.next(line))
            return false;
        if (!isComment(line) && line.contains('$'))
            line.truncate(line.indexOf('$'));
        return true;
    }

    static QIODevice& rewound(QIODevice& device)
    {
        device.seek(0);
        return device;
    }

    TextLines lines;
    QByteArray held;
    bool holding = false;
};

// A rectangular system: its defining points as written, in the system they refer to, and
// its origin and unit axes in basic coordinates.
struct CoordSystem
{
    enum class State { Unresolved, Resolving, Resolved };

    int id = 0;
    int reference = 0;
    double points[3][3] = {};
    double origin[3] = {0.0, 0.0, 0.0};
    double axes[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    State state = State::Resolved;

    void toBasic(const double local[3], double basic[3]) const
    {
        for (int i = 0; i < 3; ++i)
            basic[i] = origin[i] + local[0] * axes[0][i] + local[1] * axes[1][i] + local[2] * axes[2][i];
    }
};

void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool normalize(double v[3])
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
    return true;
}

// Brings the system's points into basic coordinates through the system they refer to,
// then sets its axes: z along A to B, y normal to the plane of A, B and C, x = y × z.
// False when the points span no plane.
bool resolve(std::vector<CoordSystem>& systems, size_t k, const QHash<int, size_t>& indexOfId)
{
    CoordSystem& system = systems[k];
    if (system.state != CoordSystem::State::Unresolved)
        return true;
    system.state = CoordSystem::State::Resolving;
    double basic[3][3];
    std::copy(&system.points[0][0], &system.points[0][0] + 9, &basic[0][0]);
    if (system.reference != 0) {
        const auto reference = indexOfId.find(system.reference);
        if (reference == indexOfId.end()) {
            std::fprintf(stderr, "CORD2R %d refers to system %d, which no CORD2R card defines: taken as basic\n",
                         system.id, system.reference);
        } else if (!resolve(systems, *reference, indexOfId)) {
            return false;
        } else if (systems[*reference].state != CoordSystem::State::Resolved) {
            std::fprintf(stderr, "CORD2R %d refers to itself through system %d: taken as basic\n", system.id,
                         system.reference);
        } else {
            for (int p = 0; p < 3; ++p)
                systems[*reference].toBasic(system.points[p], basic[p]);
        }
    }
    const double* a = basic[0];
    double z[3], ca[3], y[3], x[3];
    for (int i = 0; i < 3; ++i) {
        z[i] = basic[1][i] - a[i];
        ca[i] = basic[2][i] - a[i];
    }
    cross(z, ca, y);
    cross(y, z, x);
    if (!normalize(x) || !normalize(y) || !normalize(z))
        return false;
    std::copy(a, a + 3, system.origin);
    std::copy(x, x + 3, system.axes[0]);
    std::copy(y, y + 3, system.axes[1]);
    std::copy(z, z + 3, system.axes[2]);
    system.state = CoordSystem::State::Resolved;
    return true;
}

} // namespace

bool NastranReader::read(const QString& path)
{
    gridIndex.clear();
    regionOfProperty.clear();
    QFile file(path);
    if (!openFile(file))
        return false;
    filePath = path;
    try {
        return readDeck(file, path);
    } catch (const ReadStopped& stop) {
        if (!stop.message.isEmpty())
            reportError(stop.message);
    } catch (const std::bad_alloc&) {
        reportError(outOfMemoryText);
        std::printf("\n%s", outOfMemoryText);
    }
    return false;
}

bool NastranReader::readDeck(QFile& file, const QString& path)
{
    group = std::make_unique<RegionGroup>();
    group->name = groupNameFromPath(path);
    const int gridCount = scanCards(file);
    for (auto it = group->regions.rbegin(); it != group->regions.rend(); ++it) {
        (*it)->pendingCells.reserve(size_t((*it)->pendingCellLength) + 1);
        (*it)->pendingCellLength = 0;
    }
    NodeTable grid;
    if (!allocateNodeTable(grid, gridCount))
        return false;
    readGridPoints(file, gridCount, grid);
    readElements(file);
    bool anyCells = false;
    for (const Region* region : group->regions)
        anyCells = anyCells || region->pendingCellCount > 0;
    if (!anyCells)
        fail("holds no elements that can be shown.");
    if (!compactPendingCells(*group, grid, SharedFaces::Removed))
        return false;
    return appendGroup(std::move(group), path);
}

int NastranReader::scanCards(QFile& file)
{
    coordSystemCount = 1;
    int gridCount = 0;
    Deck deck(file);
    for (Card card; deck.next(card);) {
        switch (card.kind) {
        case Card::Kind::Grid: {
            // A small-field number that strays from its columns is still the second word.
            const bool columns = card.largeField || card.line.contains(',');
            const int id = columns ? card.integer(2) : card.line.simplified().split(' ').value(1).toInt();
            gridIndex[id] = gridCount++;
            break;
        }
        case Card::Kind::Element:
            propertyRegion(card.field(3))->pendingCellLength += card.element->reserve();
            break;
        case Card::Kind::CoordSystem:
            ++coordSystemCount;
            break;
        case Card::Kind::UnsupportedSystem:
            std::fprintf(stderr, "%s not implemented yet\n", card.name.constData());
            break;
        case Card::Kind::Other:
            break;
        }
    }
    return gridCount;
}

void NastranReader::readGridPoints(QFile& file, int gridCount, NodeTable& grid)
{
    std::vector<CoordSystem> systems(1);
    systems.reserve(coordSystemCount);
    QHash<int, size_t> indexOfId;
    std::vector<int> gridSystem(gridCount, 0);
    int ordinal = 0;
    Deck deck(file);
    for (Card card; deck.next(card);) {
        if (card.kind == Card::Kind::CoordSystem) {
            CoordSystem system;
            system.id = card.integer(2);
            system.reference = card.integer(3);
            for (int p = 0; p < 3; ++p)
                for (int i = 0; i < 3; ++i)
                    system.points[p][i] = parseFieldNumber(QString::fromLatin1(card.field(4 + 3 * p + i)));
            system.state = CoordSystem::State::Unresolved;
            indexOfId[system.id] = systems.size();
            systems.push_back(system);
        } else if (card.kind == Card::Kind::Grid && ordinal < gridCount) {
            gridSystem[ordinal] = card.integer(3);
            grid.set(ordinal, parseFieldNumber(QString::fromLatin1(card.field(4))),
                     parseFieldNumber(QString::fromLatin1(card.field(5))),
                     parseFieldNumber(QString::fromLatin1(card.field(6))));
            ++ordinal;
        }
    }

    for (size_t k = 1; k < systems.size(); ++k)
        if (!resolve(systems, k, indexOfId))
            fail(QString("defines coordinate system %1 by points that span no plane.").arg(systems[k].id));
    QSet<int> undefined;
    for (int g = 0; g < gridCount; ++g) {
        if (gridSystem[g] == 0)
            continue;
        const auto system = indexOfId.find(gridSystem[g]);
        if (system == indexOfId.end()) {
            if (!undefined.contains(gridSystem[g]))
                std::fprintf(stderr, "no CORD2R card defines system %d: its grid points are taken as basic\n",
                             gridSystem[g]);
            undefined.insert(gridSystem[g]);
            continue;
        }
        const double* local = grid.node(g);
        const double copy[3] = {local[0], local[1], local[2]};
        double basic[3];
        systems[*system].toBasic(copy, basic);
        grid.set(g, basic[0], basic[1], basic[2]);
    }
}

void NastranReader::readElements(QFile& file)
{
    int dropped = 0;
    QString firstDropped;
    int incomplete = 0;
    int firstIncomplete = 0;
    Deck deck(file);
    for (Card card; deck.next(card);) {
        if (card.kind != Card::Kind::Element)
            continue;
        const ElementKind& kind = *card.element;
        int ordinals[maxGrids];
        bool complete = true;
        for (int g = 0; g < kind.gridCount && complete; ++g) {
            const QByteArray field = card.field(4 + g).trimmed();
            if (field.isEmpty()) {
                if (incomplete++ == 0)
                    firstIncomplete = card.integer(2);
                complete = false;
                break;
            }
            const int id = field.toInt();
            const auto found = gridIndex.constFind(id);
            complete = found != gridIndex.constEnd();
            if (complete) {
                ordinals[g] = *found;
            } else if (dropped++ == 0) {
                firstDropped = QString("element %1 names grid %2").arg(card.integer(2)).arg(id);
            }
        }
        if (!complete)
            continue;
        Region& region = *propertyRegion(card.field(3));
        for (const auto& face : kind.faces) {
            region.pendingCells.push_back(int(face.size()));
            for (const int corner : face)
                region.pendingCells.push_back(ordinals[corner]);
        }
        region.pendingCellCount += int(kind.faces.size());
        region.pendingCellLength = int(region.pendingCells.size());
    }
    if (incomplete > 0)
        reportError(QString("%1: %2 elements were left out because their cards end before their last grid point "
                            "(element %3).")
                        .arg(filePath)
                        .arg(incomplete)
                        .arg(firstIncomplete));
    if (dropped > 0)
        reportError(QString("%1: %2 elements were left out because they name grid points that no GRID card "
                            "defines (%3).")
                        .arg(filePath)
                        .arg(dropped)
                        .arg(firstDropped));
}

Region* NastranReader::propertyRegion(const QByteArray& field)
{
    const int property = field.trimmed().toInt();
    Region*& region = regionOfProperty[property];
    if (!region) {
        auto made = std::make_unique<Region>();
        made->id = property;
        made->name = QString::fromLatin1(field);
        group->regions.push_back(made.get());
        region = made.release();
    }
    return region;
}

void NastranReader::fail(const QString& what) const
{
    throw ReadStopped{filePath + ' ' + what};
}
