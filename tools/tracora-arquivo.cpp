// tracora-arquivo: one client's tracking file built from an Aduvix folder, without the control
// panel, for support and previews.
//
//   tracora-arquivo --aduvix DIR --arquivo CODES [--consignatario CODE] [--hoje dd/mm/aaaa]
//                   [--usuario NAME --computador NAME]
//
// Copies the eleven tables into a temporary working folder, reads the retention rule from
// CONFCEX, selects and assembles the client's processes and writes the tracking file's bytes to
// standard output, exactly as a transfer would upload them. The lines the selection writes into
// the transfer log go to standard error. `--hoje` fixes today's date for the retention cut-off.
// Exit 0, or 1 with the reason on standard error (after the bytes stored so far when the
// selection itself failed).

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "aduvix/copias_trabalho.h"
#include "aduvix/selecao_montada.h"
#include "common/calendario.h"
#include "common/identidade.h"
#include "common/observador.h"
#include "common/texto.h"
#include "platform/plataforma.h"
#include "settings/configuracoes.h"
#include "transfer/arquivo_rastreamento.h"

namespace {

namespace fs = std::filesystem;
using namespace tracora;

constexpr const char* kUso =
    "uso: tracora-arquivo --aduvix PASTA --arquivo CÓDIGOS [--consignatario CÓDIGO]\n"
    "                     [--hoje dd/mm/aaaa] [--usuario NOME --computador NOME]\n";

// An error for the person at the terminal; the text is UTF-8.
struct ErroUso {
    std::string texto;
};

struct Opcoes {
    std::string aduvix;
    std::optional<std::string> arquivo, consignatario, usuario, computador;
    std::optional<Data> hoje;
};

// dd/mm/aaaa, nothing else.
std::optional<Data> LerHoje(std::string_view t) {
    if (t.size() != 10 || t[2] != '/' || t[5] != '/') return std::nullopt;
    int partes[3] = {0, 0, 0};
    const std::size_t inicio[3] = {0, 3, 6}, tamanho[3] = {2, 2, 4};
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = inicio[p]; i < inicio[p] + tamanho[p]; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            partes[p] = partes[p] * 10 + (t[i] - '0');
        }
    return Data::DeAmd(partes[2], partes[1], partes[0]);
}

Opcoes LerOpcoes(int argc, char** argv) {
    Opcoes o;
    bool temAduvix = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view nome = argv[i];
        if (i + 1 >= argc) throw ErroUso{"falta o valor de " + std::string(nome) + "\n" + kUso};
        // Command-line texts are UTF-8; the control panel's and the tables' are Windows-1252.
        const std::string valor = argv[++i];
        if (nome == "--aduvix")
            o.aduvix = valor, temAduvix = true;
        else if (nome == "--arquivo")
            o.arquivo = ParaWindows1252(valor);
        else if (nome == "--consignatario")
            o.consignatario = ParaWindows1252(valor);
        else if (nome == "--usuario")
            o.usuario = ParaWindows1252(valor);
        else if (nome == "--computador")
            o.computador = ParaWindows1252(valor);
        else if (nome == "--hoje") {
            o.hoje = LerHoje(valor);
            if (!o.hoje) throw ErroUso{"data inválida em --hoje: " + valor + " (use dd/mm/aaaa)"};
        } else {
            throw ErroUso{"opção desconhecida: " + std::string(nome) + "\n" + kUso};
        }
    }
    if (!temAduvix || !o.arquivo)
        throw ErroUso{std::string("--aduvix e --arquivo são obrigatórios\n") + kUso};
    return o;
}

// The system clock, with today's date replaced when --hoje is given.
class RelogioHoje final : public Relogio {
  public:
    explicit RelogioHoje(std::optional<Data> hoje) : hoje_(hoje) {}
    Momento Agora() const override {
        Momento m = sistema_.Agora();
        if (hoje_) m.data = *hoje_;
        return m;
    }

  private:
    RelogioSistema sistema_;
    std::optional<Data> hoje_;
};

// Keeps the message box AbrirTabelas raises, to tell it on the terminal.
class ObservadorTerminal final : public Observador {
  public:
    void Mensagem(std::string_view titulo, std::string_view texto, Icone) override {
        mensagem = ParaUtf8(titulo) + ": " + ParaUtf8(texto);
        for (char& c : mensagem)
            if (c == '\r') c = '\n';
    }
    std::string mensagem;
};

// A working folder of its own, removed at the end whatever happens.
class PastaTemporaria {
  public:
    PastaTemporaria() : caminho_(plataforma::CriarPastaTemporaria("tracora-arquivo-")) {}
    ~PastaTemporaria() {
        std::error_code ignorado;
        fs::remove_all(caminho_, ignorado);
    }
    const fs::path& Caminho() const { return caminho_; }

  private:
    fs::path caminho_;
};

void Escrever(std::FILE* saida, std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), saida) != bytes.size())
        throw ErroUso{"erro ao escrever a saída"};
}

int Executar(const Opcoes& o) {
    PastaTemporaria programa;
    ConfiguracoesAtuais ajustes;
    ajustes.Alterar([&](Configuracoes& c) { c.aduvix = ParaWindows1252(o.aduvix); });
    ObservadorTerminal observador;
    CopiasTrabalho copias(programa.Caminho(), ajustes, observador);
    copias.CopiarTabelas();
    if (!copias.VerificarTabelas())
        throw ErroUso{"Não foi possível localizar os arquivos, verifique o caminho do sistema. (" +
                      o.aduvix + ")"};
    if (!copias.AbrirTabelas()) {
        std::string texto = observador.mensagem;
        for (const std::string& motivo : copias.MotivosFalha()) texto += "\n" + ParaUtf8(motivo);
        throw ErroUso{texto};
    }

    const Esperado<RegraPermanencia> regra =
        LerRegraPermanencia(copias.Aberta(Tabela::CONFCEX)).Regra();
    if (!regra) throw ErroUso{ParaUtf8(regra.Motivo())};
    ConjuntoTemporario temporario;
    Identidade identidade = plataforma::IdentidadeDoSistema();
    if (o.usuario) identidade.usuario = *o.usuario;
    if (o.computador) identidade.computador = *o.computador;
    const RelogioHoje relogio(o.hoje);
    SelecaoMontada montada(copias, temporario, observador, relogio, identidade);
    SelecaoProcessos& selecao = montada.Selecao();

    LinhaCliente cliente;
    cliente.arquivo = o.arquivo;
    cliente.consignatario = o.consignatario;
    ConjuntoTracora tracora;
    const ResultadoSelecao resultado =
        selecao.ImportarDados(cliente, *regra, tracora, [](std::string_view linha) {
            const std::string texto = ParaUtf8(linha) + "\n";
            std::fputs(texto.c_str(), stderr);
        });

    std::string arquivo;
    for (const std::uint32_t reg : tracora.Ordem()) GravarRegistro(tracora, reg, arquivo);
    Escrever(stdout, arquivo);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw ErroUso{"erro ao escrever a saída"};
    copias.FecharTabelas();
    if (resultado.falhou) throw ErroUso{"a seleção parou: " + ParaUtf8(resultado.erro)};
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tracora::plataforma::SaidaBinaria();
    try {
        return Executar(LerOpcoes(argc, argv));
    } catch (const ErroUso& f) {
        std::fprintf(stderr, "tracora-arquivo: %s\n", f.texto.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tracora-arquivo: %s\n", ParaUtf8(TextoErro(e)).c_str());
    }
    return 1;
}
