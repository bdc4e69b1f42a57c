// The element tree of a compound file, as a root sees it: the file's own table, or a transacted
// root's private copy once it has changed something.
#include "store/database.h"
#include "store/names.h"

#include <QStringList>

#include <string>

namespace hv::store {

namespace {

// A tree this deep is not one the suite made; walking further would only follow a loop.
constexpr int DepthLimit = 4096;

// The lookup key for a name is its case-folded form, so child lookups, the key column and the
// order of children all ignore case.
QString keyOf(const QString& name) {
    return name.toCaseFolded();
}

// Replaces every {E} in sql with table; for example "SELECT size FROM {E}" with table "t" becomes
// "SELECT size FROM t".
std::string expand(const char* sql, const char* table) {
    std::string s(sql);
    for (std::size_t at = s.find("{E}"); at != std::string::npos; at = s.find("{E}", at))
        s.replace(at, 3, table);
    return s;
}

// Only the storage and stream kinds are valid; the readers below report any other stored kind as
// damage.
bool validKind(std::int64_t kind) {
    return kind == std::int64_t(ElementType::Storage) || kind == std::int64_t(ElementType::Stream);
}

} // namespace

// Runs sql with {E} replaced by elementTable(), so one statement text works against whatever table
// that names.
Query Database::elementQuery(const char* sql) {
    const std::string text = expand(sql, elementTable());
    return query(text.c_str());
}

// An id of zero or more is returned unchanged; a negative id is mapped through committedIds_ when
// it has an entry there, and otherwise returned as it is.
std::int64_t Database::canonical(std::int64_t id) const {
    if (id >= 0)
        return id;
    auto it = committedIds_.find(id);
    return it == committedIds_.end() ? id : it->second;
}

// With own_ set, ORs flags into the touched column of the private p.element row; otherwise it only
// bumps the stamp of the main row and drops flags.
Status Database::touch(std::int64_t id, int flags) {
    if (!own_)
        return bumpStamp(id);
    Query q = query("UPDATE p.element SET touched = touched | ?2 WHERE id=?1");
    return q.bind(1, id).bind(2, std::int64_t(flags)).run();
}

// Adds one to the main row's stamp, and does nothing while own_ is set.
Status Database::bumpStamp(std::int64_t id) {
    if (own_)
        return {};
    Query q = query("UPDATE main.element SET stamp = stamp + 1 WHERE id=?1");
    return q.bind(1, id).run();
}

// Looks up name under parent by case-folded key and returns the first match, an empty optional
// when there is none, or the query's error; a match that is its own parent, the root, or of an
// unknown kind is reported as damage.
Result<std::optional<Database::Found>> Database::child(std::int64_t parent, const QString& name) {
    ReadScope scope(*this);
    if (!scope.status())
        return scope.status().error();
    parent = canonical(parent);
    Query q = elementQuery("SELECT id, kind FROM {E} WHERE parent=?1 AND key=?2");
    q.bind(1, parent).bind(2, keyOf(name));
    if (q.next()) {
        const std::int64_t id = q.integer(0), kind = q.integer(1);
        if (id == parent || id == RootId || !validKind(kind))
            return damaged(QStringLiteral("element \"%1\"").arg(name));
        return std::optional<Found>(Found{id, ElementType(kind)});
    }
    if (q.failed())
        return q.error();
    return std::optional<Found>();
}

Result<Database::Found> Database::resolve(std::int64_t from, const QString& path,
                                          ElementType wanted) {
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return makeError(Errc::InvalidName, path);
    // The start is taken as a storage; meeting a stream before the last part gives FileNotFound,
    // and a wanted of None accepts either type at the end.
    Found at{canonical(from), ElementType::Storage};
    for (const QString& part : parts) {
        if (at.type != ElementType::Storage)
            return makeError(Errc::FileNotFound, path);
        auto next = child(at.id, part);
        if (!next)
            return next.error();
        if (!next->has_value())
            return makeError(Errc::FileNotFound, path);
        at = **next;
    }
    if (wanted != ElementType::None && at.type != wanted)
        return makeError(Errc::FileNotFound, path);
    return at;
}

Result<std::int64_t> Database::insertElement(std::int64_t parent, const QString& name,
                                             ElementType type) {
    if (!validElementName(name))
        return makeError(Errc::InvalidName, name);
    parent = canonical(parent);
    Status s;
    std::int64_t id = 0;
    // A private insert takes nextPrivateId_ as its id and zero for size, stamp and base; a main
    // insert lets the database pick the id.
    if (own_) {
        id = nextPrivateId_;
        Query q = query("INSERT INTO p.element(id, parent, name, key, kind, size, stamp, base) "
                        "VALUES(?1, ?2, ?3, ?4, ?5, 0, 0, 0)");
        s = q.bind(1, id)
                .bind(2, parent)
                .bind(3, name)
                .bind(4, keyOf(name))
                .bind(5, std::int64_t(type))
                .run();
    } else {
        Query q = query("INSERT INTO main.element(parent, name, key, kind) VALUES(?1, ?2, ?3, ?4)");
        s = q.bind(1, parent).bind(2, name).bind(3, keyOf(name)).bind(4, std::int64_t(type)).run();
    }
    // A FileAlreadyExists error is reissued with the name; any other error passes through
    // unchanged.
    if (!s)
        return is(s.error(), Errc::FileAlreadyExists) ? makeError(Errc::FileAlreadyExists, name)
                                                      : s.error();
    // The private counter moves only after a successful insert, so a failed insert uses up no id.
    if (own_)
        --nextPrivateId_;
    else
        id = sqlite3LastInsert();
    return id;
}

Status Database::removeElement(std::int64_t id) {
    id = canonical(id);
    // UNION, not UNION ALL: a damaged tree that loops still ends.
    if (own_) {
        // Collects id and every descendant first, then deletes the chunk, hide and element rows of
        // each id in turn.
        Query q = query(
            "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT e.id FROM p.element e JOIN sub "
            "ON e.parent = sub.id) SELECT id FROM sub");
        q.bind(1, id);
        QList<std::int64_t> ids;
        while (q.next())
            ids << q.integer(0);
        if (q.failed())
            return q.error();
        for (std::int64_t gone : ids) {
            for (const char* sql :
                 {"DELETE FROM p.chunk WHERE stream=?1", "DELETE FROM p.hide WHERE stream=?1",
                  "DELETE FROM p.element WHERE id=?1"}) {
                if (Status s = query(sql).bind(1, gone).run(); !s)
                    return s;
            }
        }
        return {};
    }
    // Chunks go before elements: both deletions find the subtree by walking element rows, so
    // deleting elements first would leave the descendants' chunks unfound.
    Query chunks = query("WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT e.id FROM "
                         "main.element e JOIN sub ON e.parent = sub.id) "
                         "DELETE FROM main.chunk WHERE stream IN sub");
    if (Status s = chunks.bind(1, id).run(); !s)
        return s;
    Query elements = query("WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT e.id FROM "
                           "main.element e JOIN sub ON e.parent = sub.id) "
                           "DELETE FROM main.element WHERE id IN sub");
    return elements.bind(1, id).run();
}

Status Database::renameElement(std::int64_t id, std::int64_t parent, const QString& name) {
    if (!validElementName(name))
        return makeError(Errc::InvalidName, name);
    id = canonical(id);
    parent = canonical(parent);
    // Moves and renames in one update; a FileAlreadyExists error comes back with the name, and
    // success marks the element Moved.
    Query q = elementQuery("UPDATE {E} SET parent=?2, name=?3, key=?4 WHERE id=?1");
    Status s = q.bind(1, id).bind(2, parent).bind(3, name).bind(4, keyOf(name)).run();
    if (!s)
        return is(s.error(), Errc::FileAlreadyExists) ? makeError(Errc::FileAlreadyExists, name)
                                                      : s;
    return touch(id, Touch::Moved);
}

// Reads the parent column of canonical(id); no row for the id gives Reverted.
Result<std::int64_t> Database::parentOf(std::int64_t id) {
    ReadScope scope(*this);
    Query q = elementQuery("SELECT parent FROM {E} WHERE id=?1");
    q.bind(1, canonical(id));
    if (q.next())
        return q.integer(0);
    if (q.failed())
        return q.error();
    return makeError(Errc::Reverted);
}

// Walks up one parent at a time: id counts as within itself, reaching the root or a missing row
// gives false, and more than DepthLimit steps is damage. Example: 7 under 3 under the root,
// ancestor 3: step 0 reads parent 3, step 1 finds 3 equal and returns true.
Result<bool> Database::isWithin(std::int64_t id, std::int64_t ancestor) {
    ReadScope scope(*this);
    id = canonical(id);
    ancestor = canonical(ancestor);
    for (int depth = 0; depth < DepthLimit; ++depth) {
        if (id == ancestor)
            return true;
        if (id == RootId)
            return false;
        Query q = elementQuery("SELECT parent FROM {E} WHERE id=?1");
        q.bind(1, id);
        if (!q.next())
            return q.failed() ? Result<bool>(q.error()) : Result<bool>(false);
        id = q.integer(0);
    }
    return damaged(QStringLiteral("a storage lies inside itself"));
}

Result<QList<std::pair<std::int64_t, Entry>>> Database::children(std::int64_t parent) {
    ReadScope scope(*this);
    if (!scope.status())
        return scope.status().error();
    parent = canonical(parent);
    // Ordered by key, so children come in case-folded name order; the damage checks of child apply
    // to every row, and one bad row fails the whole list.
    Query q = elementQuery("SELECT id, name, kind FROM {E} WHERE parent=?1 ORDER BY key");
    q.bind(1, parent);
    QList<std::pair<std::int64_t, Entry>> out;
    while (q.next()) {
        const std::int64_t id = q.integer(0), kind = q.integer(2);
        if (id == parent || id == RootId || !validKind(kind))
            return damaged(QStringLiteral("element \"%1\"").arg(q.text(1)));
        out.append({id, Entry{q.text(1), ElementType(kind)}});
    }
    if (q.failed())
        return q.error();
    return out;
}

Result<std::int64_t> Database::streamSize(std::int64_t id) {
    ReadScope scope(*this);
    if (!scope.status())
        return scope.status().error();
    Query q = elementQuery("SELECT size FROM {E} WHERE id=?1");
    q.bind(1, canonical(id));
    if (q.next()) {
        // A negative stored size is damage; no row for the id gives Reverted.
        const std::int64_t size = q.integer(0);
        if (size < 0)
            return damaged(QStringLiteral("a stream of negative size"));
        return size;
    }
    if (q.failed())
        return q.error();
    return makeError(Errc::Reverted);
}

Status Database::setSize(std::int64_t stream, std::int64_t size) {
    // Writes size as given, and uses stream without passing it through canonical, unlike the
    // readers above.
    Query q = elementQuery("UPDATE {E} SET size=?2 WHERE id=?1");
    return q.bind(1, stream).bind(2, size).run();
}

// Gives -1 when own_ is not set; otherwise returns the private row's base column, which
// insertElement sets to 0 for privately made elements, or Reverted when the row is missing.
Result<std::int64_t> Database::baseSize(std::int64_t stream) {
    if (!own_)
        return std::int64_t(-1);
    Query q = query("SELECT base FROM p.element WHERE id=?1");
    q.bind(1, stream);
    if (q.next())
        return q.integer(0);
    if (q.failed())
        return q.error();
    return makeError(Errc::Reverted);
}

} // namespace hv::store
