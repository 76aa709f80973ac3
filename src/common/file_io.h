// Files written the careful way: every byte or an error, and whole files replaced atomically so
// that a reader sees the old file or the new one, never half of one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tracora {

// An open file descriptor, closed when it goes out of scope.
class Descritor {
  public:
    explicit Descritor(int fd = -1) : fd_(fd) {}
    ~Descritor();
    Descritor(Descritor&& outro) noexcept : fd_(outro.fd_) { outro.fd_ = -1; }
    Descritor& operator=(Descritor&& outro) noexcept;
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;

    int Fd() const { return fd_; }
    bool Aberto() const { return fd_ >= 0; }
    // Closes now and returns the error close itself may give (a late write error), or 0.
    int Fechar();

  private:
    int fd_;
};

// Writes all the bytes; a failure is a std::system_error naming `oque`.
void EscreverTudo(int fd, std::string_view bytes, const std::string& oque);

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
    Descritor arquivo_;
    bool duravel_;
    bool concluido_ = false;
};

// Removes the temporary files of ArquivoSubstituto left in `pasta` by a writer that was killed
// (a power cut, a scheduler's time limit). Only for a folder whose writers are all stopped.
void RemoverSubstitutosAbandonados(const std::filesystem::path& pasta);

// The whole file replaced by `bytes` through an ArquivoSubstituto.
void SubstituirArquivo(const std::filesystem::path& caminho, std::string_view bytes);

}  // namespace tracora
