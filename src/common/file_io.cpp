/*
 * Owns POSIX file descriptors and replaces files by writing a temporary one in the same folder and
 * renaming it. An ArquivoSubstituto creates the temporary file in its constructor, takes bytes
 * through any number of Escrever calls and is finished by one Concluir. Until Concluir sets
 * concluido_ the destructor deletes the temporary file, so an exception on the way leaves the
 * destination as it was. A killed process cannot do that, and RemoverSubstitutosAbandonados later
 * finds its leftovers by the shape of their names.
 */
#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace tracora {

namespace fs = std::filesystem;

Descritor::~Descritor() {
    if (fd_ >= 0) ::close(fd_);
}

Descritor& Descritor::operator=(Descritor&& outro) noexcept {
    // Without this test, assigning a descriptor to itself would close it and lose it.
    if (this != &outro) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = outro.fd_;
        outro.fd_ = -1;
    }
    return *this;
}

int Descritor::Fechar() {
    if (fd_ < 0) return 0;
    const int r = ::close(fd_);
    // Cleared even when close fails, so that the destructor does not close the same number again
    // after the system may have given it to another file.
    fd_ = -1;
    return r == 0 ? 0 : errno;
}

void EscreverTudo(int fd, std::string_view bytes, const std::string& oque) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // write may take only part of the bytes, and the loop goes on with the rest. A return of 0
        // sets no errno, so EIO stands in for it.
        if (n <= 0) throw std::system_error(n < 0 ? errno : EIO, std::generic_category(), oque);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

// The clean-up matches this ending too; temporary files left under a different one would stay in
// the folder.
constexpr const char* kSufixoTemporario = ".novo";

// A name no other writer of the same folder picks: the process, a counter and a random part.
std::string NomeTemporario(const fs::path& destino) {
    static std::atomic<unsigned> contador{0};
    thread_local std::mt19937_64 gerador{std::random_device{}()};
    char sufixo[48];
    const int n = std::snprintf(sufixo, sizeof sufixo, ".%d.%u.%08llx%s",
                                static_cast<int>(::getpid()), contador.fetch_add(1),
                                static_cast<unsigned long long>(gerador() & 0xffffffffULL),
                                kSufixoTemporario);
    // At most 200 bytes of the destination's name, so that the whole stays within the 255 bytes
    // of a file name even when the destination's own name is that long.
    return "." + destino.filename().string().substr(0, 200) +
           std::string(sufixo, static_cast<std::size_t>(n));
}

[[noreturn]] void Falhar(int erro, const fs::path& caminho) {
    throw std::system_error(erro, std::generic_category(), caminho.string());
}

}  // namespace

ArquivoSubstituto::ArquivoSubstituto(fs::path destino, bool duravel)
    : destino_(std::move(destino)), duravel_(duravel) {
    for (int tentativa = 0; !arquivo_.Aberto() && tentativa < 100; ++tentativa) {
        temporario_ = destino_.parent_path() / NomeTemporario(destino_);
        arquivo_ = Descritor(
            ::open(temporario_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        // O_EXCL refuses a name that exists, and only that case is worth another name; other
        // errors end the attempts at once.
        if (!arquivo_.Aberto() && errno != EEXIST) break;
    }
    if (!arquivo_.Aberto()) Falhar(errno, destino_);
}

ArquivoSubstituto::~ArquivoSubstituto() {
    if (!concluido_) ::unlink(temporario_.c_str());
}

void ArquivoSubstituto::Escrever(std::string_view bytes) {
    EscreverTudo(arquivo_.Fd(), bytes, destino_.string());
}

void ArquivoSubstituto::Concluir() {
    struct stat antigo {};
    // Masks out the file type and keeps the permission bits. With no old file, the mode given at
    // creation stands.
    if (::stat(destino_.c_str(), &antigo) == 0) ::fchmod(arquivo_.Fd(), antigo.st_mode & 07777);
    // Flush and close come before the rename, so that a write error reported late still leaves the
    // old file in place.
    if (duravel_ && ::fsync(arquivo_.Fd()) != 0) Falhar(errno, destino_);
    if (const int erro = arquivo_.Fechar(); erro != 0) Falhar(erro, destino_);
    if (::rename(temporario_.c_str(), destino_.c_str()) != 0) Falhar(errno, destino_);
    concluido_ = true;
    if (!duravel_) return;
    // The rename itself reaches the disk with the folder.
    const Descritor pasta(
        ::open(destino_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (pasta.Aberto()) ::fsync(pasta.Fd());
}

void RemoverSubstitutosAbandonados(const fs::path& pasta) {
    std::error_code ec;
    for (fs::directory_iterator i(pasta, ec), fim; !ec && i != fim; i.increment(ec)) {
        const std::string nome = i->path().filename().string();
        std::error_code ignorado;
        // Errors on one entry are ignored, so a file that cannot be removed does not keep the
        // others from being cleared.
        if (nome.starts_with('.') && nome.ends_with(kSufixoTemporario) &&
            i->is_regular_file(ignorado))
            fs::remove(i->path(), ignorado);
    }
}

void SubstituirArquivo(const fs::path& caminho, std::string_view bytes) {
    ArquivoSubstituto arquivo(caminho);
    arquivo.Escrever(bytes);
    arquivo.Concluir();
}

}  // namespace tracora
