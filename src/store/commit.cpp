// The commit of a transacted root: its private changes applied to the file in one short write
// transaction, against the file as it is now rather than as the root's snapshot showed it.
//
// Appends commute: they land at the stream's end as it is at commit. Every other change needs the
// element as the snapshot showed it: a stamp that moved (another root committed a rewrite,
// rename, emptying or a change of children) or, for emptying and removal, a size that moved
// (another root appended) fails the whole commit with NotCurrent, so no committed change is lost
// without somebody's commit failing.
#include "store/database.h"

#include "core/storelog.h"

#include <QHash>

#include <limits>

namespace hv::store {

namespace {

struct Item {
    std::int64_t id, parent;
    QString name, key;
    std::int64_t kind, size, stamp, base, touched;
};

struct Gone {
    std::int64_t id;
    QString name;
    std::int64_t stamp, size;
};

struct Current {
    std::int64_t stamp, size, parent;
};

} // namespace

class Committer {
public:
    explicit Committer(Database& db) : db_(db) {}

    Status plan() {
        Query q = db_.query("SELECT id, parent, name, key, kind, size, stamp, base, touched "
                            "FROM p.element WHERE touched<>0 OR id<0 ORDER BY id DESC");
        while (q.next())
            items_.append(Item{q.integer(0), q.integer(1), q.text(2), q.text(3), q.integer(4),
                               q.integer(5), q.integer(6), q.integer(7), q.integer(8)});
        if (q.failed())
            return q.error();
        Query g = db_.query("SELECT m.id, m.name, m.stamp, m.size FROM main.element m WHERE NOT "
                            "EXISTS(SELECT 1 FROM p.element e WHERE e.id=m.id)");
        while (g.next())
            gone_.append(Gone{g.integer(0), g.text(1), g.integer(2), g.integer(3)});
        if (g.failed())
            return g.error();
        return {};
    }

    Status apply() {
        if (Status s = check(); !s)
            return s;
        if (Status s = insertNew(); !s)
            return s;
        if (Status s = moveExisting(); !s)
            return s;
        if (Status s = removeGone(); !s)
            return s;
        return writeContent();
    }

    const QHash<std::int64_t, std::int64_t>& made() const { return made_; }

private:
    Result<std::optional<Current>> current(std::int64_t id) {
        Query q = db_.query("SELECT stamp, size, parent FROM main.element WHERE id=?1");
        q.bind(1, id);
        if (q.next())
            return std::optional<Current>(Current{q.integer(0), q.integer(1), q.integer(2)});
        if (q.failed())
            return q.error();
        return std::optional<Current>();
    }

    static Error conflict(const QString& name) { return makeError(Errc::NotCurrent, name); }

    Status bump(std::int64_t id) {
        return db_.query("UPDATE main.element SET stamp = stamp + 1 WHERE id=?1").bind(1, id).run();
    }

    Status check() {
        for (const Gone& g : gone_) {
            auto cur = current(g.id);
            if (!cur)
                return cur.error();
            if (cur->has_value() && ((*cur)->stamp != g.stamp || (*cur)->size != g.size))
                return conflict(g.name);
        }
        for (const Item& item : items_) {
            if (item.id < 0)
                continue;
            auto cur = current(item.id);
            if (!cur)
                return cur.error();
            if (!cur->has_value())
                return conflict(item.name);
            const Current& c = **cur;
            const int rewrites = Touch::Moved | Touch::Patched | Touch::Reset | Touch::Straddle;
            if ((item.touched & rewrites) && c.stamp != item.stamp)
                return conflict(item.name);
            if ((item.touched & (Touch::Reset | Touch::Straddle)) && c.size != item.base)
                return conflict(item.name);
            currents_.insert(item.id, c);
        }
        return {};
    }

    std::int64_t mapped(std::int64_t id) const { return id < 0 ? made_.value(id, id) : id; }

    Status parentExists(std::int64_t parent, const QString& name) {
        if (parent == RootId)
            return {};
        if (parent < 0)
            return conflict(name);
        auto cur = current(parent);
        if (!cur)
            return cur.error();
        return cur->has_value() ? Status() : Status(conflict(name));
    }

    // New elements, parents before children.
    Status insertNew() {
        QList<const Item*> waiting;
        for (const Item& item : items_)
            if (item.id < 0)
                waiting.append(&item);
        while (!waiting.isEmpty()) {
            QList<const Item*> later;
            for (const Item* item : waiting) {
                if (item->parent < 0 && !made_.contains(item->parent)) {
                    later.append(item);
                    continue;
                }
                const std::int64_t parent = mapped(item->parent);
                if (Status s = parentExists(parent, item->name); !s)
                    return s;
                Query ins = db_.query("INSERT INTO main.element(parent, name, key, kind, size) "
                                      "VALUES(?1, ?2, ?3, ?4, 0)");
                Status s = ins.bind(1, parent)
                               .bind(2, item->name)
                               .bind(3, item->key)
                               .bind(4, item->kind)
                               .run();
                if (!s)
                    return is(s.error(), Errc::FileAlreadyExists) ? conflict(item->name) : s;
                made_.insert(item->id, db_.sqlite3LastInsert());
                if (Status b = bump(parent); !b)
                    return b;
            }
            if (later.size() == waiting.size())
                return db_.damaged(QStringLiteral("changes that hang from nothing"));
            waiting = later;
        }
        return {};
    }

    // Renamed and moved elements: keys are parked first so that two names can trade places.
    Status moveExisting() {
        for (const Item& item : items_) {
            if (item.id < 0 || !(item.touched & Touch::Moved))
                continue;
            Query park = db_.query("UPDATE main.element SET key=char(1) || id WHERE id=?1");
            if (Status s = park.bind(1, item.id).run(); !s)
                return s;
        }
        for (const Item& item : items_) {
            if (item.id < 0 || !(item.touched & Touch::Moved))
                continue;
            const std::int64_t parent = mapped(item.parent);
            if (Status s = parentExists(parent, item.name); !s)
                return s;
            Query up = db_.query("UPDATE main.element SET parent=?2, name=?3, key=?4, "
                                 "stamp=stamp+1 WHERE id=?1");
            Status s =
                up.bind(1, item.id).bind(2, parent).bind(3, item.name).bind(4, item.key).run();
            if (!s)
                return is(s.error(), Errc::FileAlreadyExists) ? conflict(item.name) : s;
            if (Status b = bump(parent); !b)
                return b;
            if (Status b = bump(currents_.value(item.id).parent); !b)
                return b;
        }
        return {};
    }

    Status removeGone() {
        for (const Gone& g : gone_) {
            auto cur = current(g.id);
            if (!cur)
                return cur.error();
            if (!cur->has_value())
                continue; // gone already, with its storage or by another root
            Query chunks = db_.query(
                "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT e.id FROM main.element e "
                "JOIN sub ON e.parent = sub.id) DELETE FROM main.chunk WHERE stream IN sub");
            if (Status s = chunks.bind(1, g.id).run(); !s)
                return s;
            Query elements = db_.query(
                "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT e.id FROM main.element e "
                "JOIN sub ON e.parent = sub.id) DELETE FROM main.element WHERE id IN sub");
            if (Status s = elements.bind(1, g.id).run(); !s)
                return s;
            if (Status b = bump((*cur)->parent); !b)
                return b;
        }
        return {};
    }

    // A failure ends the whole commit, so the copy needs no undo of its own: without OR
    // ROLLBACK the library would keep one (a copy of every page the chunks land on, in a
    // temporary file) for each copy.
    Status copyChunks(std::int64_t from, std::int64_t to, std::int64_t low, std::int64_t high,
                      std::int64_t shift) {
        Query q = db_.query("INSERT OR ROLLBACK INTO main.chunk(stream, start, data) SELECT ?2, "
                            "start + ?5, data FROM p.chunk WHERE stream=?1 AND start>=?3 AND "
                            "start<?4");
        return q.bind(1, from).bind(2, to).bind(3, low).bind(4, high).bind(5, shift).run();
    }

    Status setSize(std::int64_t id, std::int64_t size) {
        return db_.query("UPDATE main.element SET size=?2 WHERE id=?1")
            .bind(1, id)
            .bind(2, size)
            .run();
    }

    Status writeContent() {
        constexpr std::int64_t All = std::numeric_limits<std::int64_t>::max();
        for (const Item& item : items_) {
            if (item.kind != std::int64_t(ElementType::Stream))
                continue;
            if (item.id < 0) {
                const std::int64_t id = made_.value(item.id);
                if (Status s = copyChunks(item.id, id, 0, All, 0); !s)
                    return s;
                if (Status s = setSize(id, item.size); !s)
                    return s;
                continue;
            }
            const Current c = currents_.value(item.id);
            if (item.touched & Touch::Reset) {
                Query del = db_.query("DELETE FROM main.chunk WHERE stream=?1");
                if (Status s = del.bind(1, item.id).run(); !s)
                    return s;
                if (Status s = copyChunks(item.id, item.id, 0, All, 0); !s)
                    return s;
                if (Status s = setSize(item.id, item.size); !s)
                    return s;
                if (Status s = bump(item.id); !s)
                    return s;
                continue;
            }
            if (item.touched & Touch::Patched) {
                Query del = db_.query("DELETE FROM main.chunk WHERE stream=?1 AND start IN "
                                      "(SELECT start FROM p.hide WHERE stream=?1)");
                if (Status s = del.bind(1, item.id).run(); !s)
                    return s;
                if (Status s = copyChunks(item.id, item.id, 0, item.base, 0); !s)
                    return s;
                if (Status s = bump(item.id); !s)
                    return s;
            }
            if (item.size > item.base) {
                // Appends land at the end as it is now, after whatever others appended.
                if (Status s = copyChunks(item.id, item.id, item.base, All, c.size - item.base); !s)
                    return s;
                if (Status s = setSize(item.id, c.size + item.size - item.base); !s)
                    return s;
            }
        }
        return {};
    }

    Database& db_;
    QList<Item> items_;
    QList<Gone> gone_;
    QHash<std::int64_t, Current> currents_;
    QHash<std::int64_t, std::int64_t> made_;
};

Status Database::commitOwn() {
    Committer committer(*this);
    Status s = committer.plan();
    // The snapshot ends here; the private changes stay in p.
    if (s)
        s = exec("COMMIT");
    inTransaction_ = false;
    if (s)
        s = exec("BEGIN IMMEDIATE");
    if (s) {
        s = committer.apply();
        if (s)
            s = exec("COMMIT");
        if (!s && !autocommit()) // OR ROLLBACK may have ended the transaction already
            logDropped(lcStore, exec("ROLLBACK"), "Rolling back failed");
    }
    if (s) {
        for (auto it = committer.made().begin(); it != committer.made().end(); ++it)
            committedIds_[it.key()] = it.value();
    }
    // Committed or refused, the private changes end here: a refused commit saves nothing.
    if (!autocommit())
        logDropped(lcStore, exec("ROLLBACK"), "Rolling back failed");
    // They are cleared when the next change begins: a root that closes now (most do after a
    // commit) drops them with its connection for nothing.
    stale_ = true;
    own_ = false;
    return s;
}

} // namespace hv::store
