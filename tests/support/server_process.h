// Programs the tests start: short commands run to their end, and servers that live as long as
// the object that started them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tracora::teste {

// Runs the program (looked up in PATH) with its arguments and waits for it; stderr goes to
// `registro`. Throws std::runtime_error, with that output, when it does not exit with 0.
void Executar(const std::vector<std::string>& argumentos, const std::filesystem::path& registro);

// A Python test server (one of the scripts beside this file, run by /usr/bin/python3, where
// Debian's modules live) that prints "PORT <n>" once it listens and exits when its standard
// input closes. The destructor closes that input and waits; a server that does not go is killed.
class ProcessoServidor {
  public:
    ProcessoServidor(const std::string& script, const std::vector<std::string>& argumentos,
                     const std::filesystem::path& registroErros);
    ~ProcessoServidor();
    ProcessoServidor(const ProcessoServidor&) = delete;
    ProcessoServidor& operator=(const ProcessoServidor&) = delete;

    int Porta() const { return porta_; }

  private:
    void Encerrar();

    pid_t pid_ = -1;
    int entrada_ = -1;
    int porta_ = 0;
};

// A socket listening on 127.0.0.1 at a port the system chose, which goes to `porta`; `flags` adds
// socket flags such as SOCK_NONBLOCK. Throws when it cannot listen.
int EscutarLocal(int flags, int& porta);

// A port on 127.0.0.1 that accepts connections (the system completes them) and never answers:
// a server that hangs, or a witness that nobody connected.
class PortaSilenciosa {
  public:
    PortaSilenciosa();
    ~PortaSilenciosa();
    PortaSilenciosa(const PortaSilenciosa&) = delete;
    PortaSilenciosa& operator=(const PortaSilenciosa&) = delete;

    int Porta() const { return porta_; }
    // Whether a connection is waiting to be accepted.
    bool HouveConexao();

  private:
    int socket_ = -1;
    int porta_ = 0;
};

}  // namespace tracora::teste
