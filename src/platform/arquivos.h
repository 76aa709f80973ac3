// Files as the operating system gives them: an open file, its reads and writes, whole files
// replaced atomically, and the small secret file of the user's own.
//
// Failures are the system's error codes (std::error_code, to be compared with std::errc values):
// each caller words them its own way ("arquivo não encontrado", "disco cheio"). Where a caller
// relies on an exception, the function says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace tracora::plataforma {

// An open file, closed when it goes out of scope.
class Arquivo {
  public:
    Arquivo() = default;
    ~Arquivo();
    Arquivo(Arquivo&& outro) noexcept;
    Arquivo& operator=(Arquivo&& outro) noexcept;
    Arquivo(const Arquivo&) = delete;
    Arquivo& operator=(const Arquivo&) = delete;

    bool Aberto() const { return sistema_ != kFechado; }
    // Closes now and returns the error the close itself may give (a late write error).
    std::error_code Fechar();

  private:
    friend struct Sistema;  // the system's side, in the platform's source
    static constexpr std::intptr_t kFechado = -1;
    std::intptr_t sistema_ = kFechado;  // the system's handle of the open file
};

enum class Modo {
    // For reading. The open never waits: a FIFO or a device put in a file's place cannot hang it.
    Leitura,
    // For writing from the start: created (readable by all, written by the user) or emptied.
    Gravacao,
    // For writing at the end of a file that is there.
    Acrescimo,
    // For writing at the end of a file created by this open; std::errc::file_exists when the file
    // was there already, so that only one of several writers takes it as new.
    NovoAcrescimo,
};

// Opens `caminho`; on failure the file is not open and `erro` says why. Never inherited by a
// program this process starts.
Arquivo Abrir(const std::filesystem::path& caminho, Modo modo, std::error_code& erro);

// A file's first bytes mapped read-only, every page brought in at once: no copy into the process
// and no memory of its own to clear, where reading a large file costs both. Unmapped when it goes
// out of scope. Only for files nobody empties or shortens while they are mapped, since the missing
// pages would then fault: the program's working copies, which a new copy replaces by a new file
// instead of rewriting them in place.
class Mapa {
  public:
    Mapa() = default;
    ~Mapa();
    Mapa(Mapa&& outro) noexcept;
    Mapa& operator=(Mapa&& outro) noexcept;
    Mapa(const Mapa&) = delete;
    Mapa& operator=(const Mapa&) = delete;

    const char* Dados() const { return dados_; }
    std::size_t Tamanho() const { return tamanho_; }
    explicit operator bool() const { return dados_ != nullptr; }

  private:
    friend Mapa Mapear(const Arquivo& arquivo, std::size_t tamanho, std::error_code& erro);
    Mapa(const char* dados, std::size_t tamanho) : dados_(dados), tamanho_(tamanho) {}
    const char* dados_ = nullptr;
    std::size_t tamanho_ = 0;
};

enum class Tipo { Comum, Pasta, Outro };

struct Informacoes {
    Tipo tipo = Tipo::Outro;
    std::uint64_t tamanho = 0;  // in bytes
    // When the content last changed, in the system's own units: two looks that differ saw a
    // write or a truncation in between.
    std::uint64_t alteracao = 0;
};

// What the path names, following links; std::errc::no_such_file_or_directory when nothing.
Informacoes Consultar(const std::filesystem::path& caminho, std::error_code& erro);
// What the open file is now.
Informacoes Consultar(const Arquivo& arquivo, std::error_code& erro);

// One read of at most `tamanho` bytes at the current position: the count read, 0 at the end.
std::size_t Ler(const Arquivo& arquivo, void* destino, std::size_t tamanho, std::error_code& erro);

// Reads from `posicao` until `tamanho` bytes are in or the file ends, leaving the current position
// as it was: the count read. On an error, `erro` and the count read before it.
std::size_t LerEm(const Arquivo& arquivo, std::uint64_t posicao, void* destino, std::size_t tamanho,
                  std::error_code& erro);

// Maps the first `tamanho` bytes of `arquivo`, open for reading and at least that long. Empty
// (without an error) for 0 bytes; on a failure empty, with `erro` saying why.
Mapa Mapear(const Arquivo& arquivo, std::size_t tamanho, std::error_code& erro);

// Reads until `tamanho` bytes are in or the file ends, in few large reads that the system copies
// straight into `destino`: the count read. On an error, `erro` and the count read before it.
std::size_t LerTudo(const Arquivo& arquivo, void* destino, std::size_t tamanho,
                    std::error_code& erro);

// Writes every byte at the current position (at the end in the Acrescimo modes); the error that
// stopped it, or none.
[[nodiscard]] std::error_code EscreverTudo(const Arquivo& arquivo, std::string_view bytes);

// Copies at most `tamanho` bytes from `origem` to `destino`, from their current positions, inside
// the system without passing them through this process: the count copied. 0 when `origem` ended,
// or when the system cannot copy between these two files, in which case `erro` may say why; the
// caller then copies the rest itself, which finds the true cause of a failure.
std::uint64_t CopiarNoSistema(const Arquivo& origem, const Arquivo& destino, std::uint64_t tamanho,
                              std::error_code& erro);

// A full disk or a full quota of the user's: no write succeeds until space is freed.
bool DiscoCheio(const std::error_code& erro);

// The system's large page (x86-64's 2 MiB), which ReservarMemoriaGrande places its blocks on where
// it can: a block sized in whole large pages leaves none of its last one unused.
inline constexpr std::size_t kPaginaGrande = std::size_t{2} << 20;

// A block of `tamanho` bytes about to be filled: one of half a megabyte or more is placed so that
// the system can back it with its large pages where it has them (a few faults instead of one per
// 4 KiB page, which on a virtual machine would cost more than filling it). Released with
// std::free (or held by a smart pointer given LiberarMemoria). Null when memory is exhausted.
void* ReservarMemoriaGrande(std::size_t tamanho);

// The same, all zero, without a byte of it written: pages the system hands over untouched, in its
// large size where it has it. Released with LiberarMemoriaZerada and the same size. Null when
// memory is exhausted.
void* ReservarMemoriaZerada(std::size_t tamanho);
void LiberarMemoriaZerada(void* bloco, std::size_t tamanho) noexcept;

struct LiberarMemoria {
    void operator()(void* bloco) const noexcept { std::free(bloco); }
};

// The allocator of the large arrays built once per transfer (indexes, row lists): a block of a
// half megabyte or more in large pages where the system has them (ReservarMemoriaGrande).
template <class T>
struct EmPaginasGrandes {
    using value_type = T;
    EmPaginasGrandes() = default;
    template <class U>
    EmPaginasGrandes(const EmPaginasGrandes<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* p = ReservarMemoriaGrande(n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <class U>
    bool operator==(const EmPaginasGrandes<U>&) const noexcept {
        return true;
    }
};

// Makes the latest renames and new names in `pasta` reach the disk. A failure is ignored: the
// files themselves are on the disk already.
void SincronizarPasta(const std::filesystem::path& pasta);

// A new version of a file, written under a temporary name beside it and renamed over the old one
// by Concluir; dropped without a trace when Concluir is never reached. The new file keeps the
// permissions of the old one. Errors are std::system_error.
class ArquivoSubstituto {
  public:
    // `duravel`: the new file reaches the disk before it replaces the old one, so that it survives
    // a power cut. Files the next transfer writes anew anyway can skip that wait.
    explicit ArquivoSubstituto(std::filesystem::path destino, bool duravel = true);
    ~ArquivoSubstituto();
    ArquivoSubstituto(const ArquivoSubstituto&) = delete;
    ArquivoSubstituto& operator=(const ArquivoSubstituto&) = delete;

    void Escrever(std::string_view bytes);
    // Flushes the file to the disk and puts it in place of the old one.
    void Concluir();

  private:
    std::filesystem::path destino_, temporario_;
    Arquivo arquivo_;
    bool duravel_;
    bool concluido_ = false;
};

// Creates a new folder of the user's under the system's temporary folder, its name `prefixo`
// followed by a random part: a folder nobody else had. Throws std::filesystem::filesystem_error.
std::filesystem::path CriarPastaTemporaria(std::string_view prefixo);

// Removes the temporary files of ArquivoSubstituto left in `pasta` by a writer that was killed
// (a power cut, a scheduler's time limit). Only for a folder whose writers are all stopped.
void RemoverSubstitutosAbandonados(const std::filesystem::path& pasta);

// The whole file replaced by `bytes` through an ArquivoSubstituto.
void SubstituirArquivo(const std::filesystem::path& caminho, std::string_view bytes);

// A small secret of the user's (the key of the protected passwords), kept in a file only the user
// may read or change.
enum class EstadoPrivado {
    Lido,
    Ausente,     // no such file
    Danificado,  // not a plain file of exactly the expected size
    Exposto,     // not the user's own, or others may read or change it
    Falhou,      // the system's error says why
};

struct LeituraPrivada {
    EstadoPrivado estado;
    std::error_code erro;  // for Falhou
};

// Reads the secret into `bytes`, whose size is the size it must have. A secret others could have
// read, or replaced with one they know, is refused.
LeituraPrivada LerArquivoPrivado(const std::filesystem::path& caminho,
                                 std::span<unsigned char> bytes);

// Creates the secret file with `bytes`, and its missing folders, all readable by the user only.
// A reader never sees half of it; when the file is there already (another process made it first)
// that one is kept. Errors are std::system_error.
void CriarArquivoPrivado(const std::filesystem::path& caminho,
                         std::span<const unsigned char> bytes);

}  // namespace tracora::plataforma
