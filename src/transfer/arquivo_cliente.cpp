#include "transfer/arquivo_cliente.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/texto.h"

namespace tracora {

std::string CodigoArquivo(const LinhaCliente& cliente) {
    const std::string& consignatario = LinhaCliente::Texto(cliente.consignatario);
    if (!consignatario.empty()) return consignatario;
    const std::string& arquivo = LinhaCliente::Texto(cliente.arquivo);
    if (arquivo.size() <= 6) return arquivo;
    return RemoverSeparador(arquivo, ';');
}

std::uintmax_t TamanhoArquivo(const std::filesystem::path& caminho) {
    // Opened, not just looked up: a file that cannot be opened for reading is an error. Not
    // blocking, so that a FIFO in its place cannot hang the transfer.
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), caminho.string());
    struct stat st {};
    const int resultado = ::fstat(fd, &st);
    const int erro = errno;
    ::close(fd);
    if (resultado != 0) throw std::system_error(erro, std::generic_category(), caminho.string());
    if (!S_ISREG(st.st_mode))
        throw std::system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category(),
                                caminho.string());
    return static_cast<std::uintmax_t>(st.st_size);
}

}  // namespace tracora
