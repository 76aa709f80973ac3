// Another program holding a SQLite database under an exclusive lock, as a panel being written to
// or a stuck tool would: the sqlite3 program inside an open EXCLUSIVE transaction.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace tracora::teste {

class TravaSqlite {
  public:
    // Returns once the lock is held; throws when sqlite3 cannot take it.
    explicit TravaSqlite(const std::filesystem::path& banco);
    // Rolls the transaction back and waits for sqlite3 to end.
    ~TravaSqlite();
    TravaSqlite(const TravaSqlite&) = delete;
    TravaSqlite& operator=(const TravaSqlite&) = delete;

  private:
    pid_t pid_ = -1;
    int entrada_ = -1;  // sqlite3's stdin: closing it ends the transaction
};

}  // namespace tracora::teste
