#include "transfer/arquivo_cliente.h"

#include <system_error>

#include "common/texto.h"
#include "platform/arquivos.h"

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
    using plataforma::Tipo;
    std::error_code erro;
    const plataforma::Arquivo arquivo = plataforma::Abrir(caminho, plataforma::Modo::Leitura, erro);
    if (!arquivo.Aberto()) throw std::system_error(erro, caminho.string());
    const plataforma::Informacoes info = plataforma::Consultar(arquivo, erro);
    if (erro) throw std::system_error(erro, caminho.string());
    if (info.tipo != Tipo::Comum)
        throw std::system_error(
            std::make_error_code(info.tipo == Tipo::Pasta ? std::errc::is_a_directory
                                                          : std::errc::invalid_argument),
            caminho.string());
    return info.tamanho;
}

}  // namespace tracora
