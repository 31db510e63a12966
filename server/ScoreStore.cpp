// ScoreStore.cpp: the choice of store from the --db value.
#include "ScoreStore.h"

#include "SqliteStore.h"
#ifdef WUMPLET_SCORES_POSTGRESQL
#include "PostgresStore.h"
#endif

namespace Scores {

void ScoreStore::SubmitThen(const Submission& s, Answer done)
{
    // These locals outlive the callback, which runs before this returns; a callback that needs the
    // text later must copy it.
    std::string reply, error;
    const bool ok = Submit(s, reply, error);
    done(ok, reply, error);
}

static bool IsPostgresUrl(const std::string& location)
{
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<ScoreStore> MakeStore(const std::string& location, std::string& error)
{
    // The store comes back unopened; the location is not kept, so Open needs it again.
    if (!IsPostgresUrl(location)) return std::make_unique<SqliteStore>();
#ifdef WUMPLET_SCORES_POSTGRESQL
    if (!PostgresStore::UrlIsSafe(location, error)) return nullptr;
    return std::make_unique<PostgresStore>();
#else
    error = "this server was built without PostgreSQL (install libpq-dev and build again)";
    return nullptr;
#endif
}

}  // namespace Scores
