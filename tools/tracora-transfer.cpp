// tracora-transfer: one send cycle without a desktop, with the settings file and working folder
// of a program folder. For a scheduler on a machine without a desktop, and for previews.
//
//   tracora-transfer [--pasta DIR] [--simular] [--espera SEGUNDOS] [--help]
//   tracora-transfer --estado [--pasta DIR]
//
// Without --pasta it uses the desktop program's folders: beside the executable for a portable
// copy, the user's configuration and data folders for an installed one.
// --simular writes every client's tracking file into DIR/TRACORA/simulacao/ and uploads, mails
// and logs nothing. --espera bounds the waits for the Internet and the control panel before the
// transfer starts (default 300 s). Exit code 0 when the transfer succeeded, 1 otherwise.
// --estado prints the last cycle recorded in DIR/TRACORA/estado.json and runs nothing; for a
// monitor: exit 0 when it succeeded, 1 when it did not, 2 when no cycle has run.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "app/programa.h"
#include "common/texto.h"
#include "platform/plataforma.h"

namespace fs = std::filesystem;
using namespace tracora;

namespace {

std::stop_source gParada;

// Prints what a window would show: labels, boxes and balloons, one line each.
class ObservadorTexto final : public Observador {
  public:
    void DefinirRotulo(Rotulo r, std::string_view texto) override {
        if (r == Rotulo::Contador || texto.empty()) return;
        if (r == Rotulo::Arquivos) iniciou = true;
        Imprimir(texto);
    }
    void Mensagem(std::string_view titulo, std::string_view texto, Icone) override {
        Imprimir(std::string(titulo) + ": " + std::string(texto));
    }
    void Balao(std::string_view titulo, std::string_view texto, Icone) override {
        Imprimir(std::string(titulo) + " - " + std::string(texto));
    }
    std::atomic<bool> iniciou{false};  // the transfer got past the waits

  private:
    static void Imprimir(std::string_view cp1252) {
        std::string texto = ParaUtf8(cp1252);
        for (char& c : texto)
            if (c == '\r') c = ' ';
        std::cout << texto << std::endl;
    }
};

constexpr const char* kUso =
    "uso: tracora-transfer [--pasta PASTA] [--simular] [--espera SEGUNDOS] [--help]\n"
    "     tracora-transfer --estado [--pasta PASTA]\n";

int Uso() {
    std::cerr << kUso;
    return 1;
}

// --help: the usage and the folders this run would use.
int Ajuda(const PastasTracora& pastas) {
    std::cout << kUso
              << "\nUma transferência do Tracora sem a janela.\n"
                 "  --pasta PASTA      o Tracora.ini e a pasta de trabalho TRACORA de PASTA\n"
                 "  --simular          grava os arquivos em TRACORA/simulacao e não envia, não "
                 "avisa nem registra\n"
                 "  --espera SEGUNDOS  limite das esperas pela Internet e pelo Painel de Controle "
                 "(padrão 300)\n\n"
              << "Configurações: " << (pastas.configuracoes / kNomeArquivoConfiguracoes).string()
              << "\nPasta de trabalho: " << (pastas.dados / kPastaTrabalho).string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> pasta;
    bool simular = false, ajuda = false, estado = false;
    long espera = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--pasta" && i + 1 < argc)
            pasta = argv[++i];
        else if (a == "--help")
            ajuda = true;
        else if (a == "--simular")
            simular = true;
        else if (a == "--estado")
            estado = true;
        else if (a == "--espera" && i + 1 < argc)
            espera = std::strtol(argv[++i], nullptr, 10);
        else
            return Uso();
    }
    if (estado && simular) return Uso();
    // Ctrl+C and a service manager's stop end the transfer the way the window's button does.
    const plataforma::SinaisDeParada sinais(gParada);

    try {
        const PastasTracora pastas =
            pasta ? PastasEscolhidas(fs::absolute(*pasta))
                  : plataforma::PastasDoPrograma(plataforma::PastaExecutavel());
        if (ajuda) return Ajuda(pastas);
        if (estado) {
            const RelatorioEstado relatorio = RelatarEstado(pastas.dados / kPastaTrabalho);
            (relatorio.codigo == 2 ? std::cerr : std::cout) << relatorio.texto;
            return relatorio.codigo;
        }
        plataforma::PrepararPastas(pastas);
        ObservadorTexto observador;
        plataforma::ConexaoSistema conexao;
        RelogioSistema relogio;
        Programa programa({.pastaPrograma = pastas.configuracoes,
                           .observador = observador,
                           .conexao = conexao,
                           .relogio = relogio,
                           .simular = simular,
                           .pastaDados = pastas.dados});
        for (const std::string& aviso : programa.CarregarConfiguracoes())
            std::cerr << ParaUtf8(aviso) << "\n";

        // The waits for the Internet and the control panel end at the deadline, each call to the
        // control panel's database included; a transfer that has started runs to its end.
        programa.Painel().DefinirPrazo(std::chrono::steady_clock::now() +
                                       std::chrono::seconds(espera));
        std::jthread vigia([&](std::stop_token fim) {
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock trava(m);
            if (!cv.wait_for(trava, fim, std::chrono::seconds(espera), [] { return false; }) &&
                !fim.stop_requested() && !observador.iniciou)
                gParada.request_stop();
        });
        const ResultadoCiclo r = programa.Enviar(gParada.get_token());
        vigia.request_stop();
        programa.Sair();
        switch (r.desfecho) {
            case DesfechoCiclo::Sucesso:
                return 0;
            case DesfechoCiclo::Interrompido:
                std::cerr << "Transferência interrompida.\n";
                // Without a window the reason of a wait for the control panel is told here.
                if (!programa.Painel().UltimoErro().empty())
                    std::cerr << "Painel de Controle: " << ParaUtf8(programa.Painel().UltimoErro())
                              << "\n";
                return 1;
            case DesfechoCiclo::Ignorado:
                std::cerr << "Outra operação do Tracora está em andamento nesta pasta.\n";
                return 1;
            default:
                // A login that failed leaves the control panel's reason too.
                if (!programa.Painel().UltimoErro().empty())
                    std::cerr << "Painel de Controle: " << ParaUtf8(programa.Painel().UltimoErro())
                              << "\n";
                return 1;
        }
    } catch (const std::exception& erro) {
        std::cerr << ParaUtf8(TextoErro(erro)) << "\n";
        return 1;
    }
}
