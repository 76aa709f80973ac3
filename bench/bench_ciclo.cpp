// Whole send cycles on a prepared program folder (settings, control panel, FTP and SMTP servers
// set up by bench/run_ciclo.sh), timed per phase:
//   1. a preview (--simular): selection, assembly and writing only;
//   2. a first transfer: every client's file is new, so every client with processes is mailed;
//   3. after a minute's pause, a second transfer of the same data: files unchanged, nobody mailed.
// The pause lets the thousands of loopback connections of the first transfer leave TIME_WAIT:
// a new connection that meets one of them waits a one-second retransmission, which would measure
// the test machine rather than the program.
// Copying is timed from the progress labels; the other phases by difference: upload = 2 - 3,
// e-mail = 1 - 2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/programa.h"
#include "common/texto.h"
#include "platform/plataforma.h"

namespace fs = std::filesystem;
using namespace tracora;
using Relogio_ = std::chrono::steady_clock;

namespace {

double Desde(Relogio_::time_point t) {
    return std::chrono::duration<double>(Relogio_::now() - t).count();
}

// Times the copy of the tables from its two labels.
class ObservadorTempo final : public Observador {
  public:
    void DefinirRotulo(Rotulo r, std::string_view texto) override {
        if (r != Rotulo::Arquivos) return;
        if (texto == "Atualizando informações, aguarde..."_cp) inicioCopia_ = Relogio_::now();
        if (texto == "Informações atualizadas"_cp) copia = Desde(inicioCopia_);
    }
    void DefinirPosicao(Medidor m, std::int64_t v) override {
        if (m != Medidor::Transferencia) return;
        const auto agora = Relogio_::now();
        if (v > 0)
            porCliente.push_back(std::chrono::duration<double>(agora - ultimoCliente_).count());
        ultimoCliente_ = agora;
    }
    void Mensagem(std::string_view titulo, std::string_view texto, Icone) override {
        std::fprintf(stderr, "%s: %s\n", ParaUtf8(titulo).c_str(), ParaUtf8(texto).c_str());
    }
    double copia = 0;
    std::vector<double> porCliente;  // seconds each client took, in list order

  private:
    Relogio_::time_point inicioCopia_, ultimoCliente_;
};

struct Medida {
    double total = 0, copia = 0;
    std::vector<double> porCliente;
};

void Distribuicao(const char* nome, std::vector<double> t) {
    if (t.empty()) return;
    std::sort(t.begin(), t.end());
    std::printf("  %s: per client median %.1f ms, 99th %.1f ms, slowest %.1f ms\n", nome,
                1000 * t[t.size() / 2], 1000 * t[t.size() * 99 / 100], 1000 * t.back());
}

Medida Ciclo(const fs::path& pasta, bool simular) {
    ObservadorTempo observador;
    plataforma::ConexaoSistema conexao;
    RelogioSistema relogio;
    Programa programa({pasta, observador, conexao, relogio, plataforma::IdentidadeDoSistema(),
                       pasta / "chave", simular});
    programa.CarregarConfiguracoes();
    const auto inicio = Relogio_::now();
    const ResultadoCiclo r = programa.Enviar({});
    const double total = Desde(inicio);
    if (r.desfecho != DesfechoCiclo::Sucesso) {
        std::fprintf(stderr, "transfer failed: %s\n", ParaUtf8(r.texto).c_str());
        std::exit(1);
    }
    return {total, observador.copia, observador.porCliente};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_ciclo PROGRAM_FOLDER\n");
        return 1;
    }
    const fs::path pasta = fs::absolute(argv[1]);
    const Medida previa = Ciclo(pasta, true);
    const Medida primeira = Ciclo(pasta, false);
    std::this_thread::sleep_for(std::chrono::seconds(65));
    const Medida segunda = Ciclo(pasta, false);

    const double selecaoEscrita = previa.total - previa.copia;
    std::printf("first transfer (every file new, clients mailed): %.2f s\n", primeira.total);
    std::printf("second transfer (files unchanged, nobody mailed): %.2f s\n", segunda.total);
    std::printf("preview (no upload, mail or log): %.2f s\n", previa.total);
    std::printf("phases of the first transfer:\n");
    std::printf("  copy of the tables          %7.2f s\n", primeira.copia);
    std::printf("  open, selection, assembly,\n  writing (from the preview)  %7.2f s\n",
                selecaoEscrita);
    std::printf("  upload (second - preview)   %7.2f s\n",
                segunda.total - segunda.copia - selecaoEscrita);
    std::printf("  e-mail (first - second)     %7.2f s\n", primeira.total - segunda.total);
    std::printf("  total                       %7.2f s\n", primeira.total);
    Distribuicao("first transfer", primeira.porCliente);
    Distribuicao("second transfer", segunda.porCliente);
    Distribuicao("preview", previa.porCliente);
    return 0;
}
