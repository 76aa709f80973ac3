// bench_selecao: the whole selection, assembly and writing of a transfer, for every client of a
// sample Aduvix folder (scripts/gerar_aduvix.py), measured against its limit.
//
//   bench_selecao --aduvix DIR [--hoje dd/mm/aaaa] [--vezes N] [--meta-limite R] [--varredura]
//                 [--produtores N] [--guardar DIR]
//
// The run does what a transfer does between opening the table copies and the outcome: copy the
// eleven tables into a working folder, open them, read the retention rule, load RIREGI and build
// the indexes as the send cycle does, then run the export itself (PrepararArquivo) over the
// clients of clientes.json with `--produtores` worker threads (default: the program's own
// choice): selection, assembly, tracking files and log, every upload refused at once for want of
// a server. The limit is the least any program could do: copy the same tables and write the same
// output bytes. `--varredura` runs the same work over the reference scans (BuscasSequenciais) as
// well, for the ratio to them: on one thread, as the program the scans come from runs it (the
// goal), and with the same worker threads. `--guardar` keeps the best run's tracking files and log
// in DIR, to compare two builds byte for byte. Each figure is the best of N runs (default 3): the
// machine is shared. Exit 0 when the goals hold: the ratio to the limit (when --meta-limite is
// given), peak memory under twice the tables plus 100 MiB, and with --varredura at least 100 times
// faster than the scans.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "aduvix/copias_trabalho.h"
#include "aduvix/selecao_montada.h"
#include "common/texto.h"
#include "common/verificador_conexao.h"
#include "log/arquivo_log.h"
#include "support/clients_json.h"
#include "transfer/exportacao_clientes.h"

namespace {

namespace fs = std::filesystem;
using namespace tracora;
// Wall time and the process's CPU time (user and system): the machine is shared, so the CPU
// time shows the work itself when other programs slow the wall clock down.
struct Tempo {
    double parede = 0, cpu = 0;
    Tempo& operator+=(const Tempo& t) {
        parede += t.parede;
        cpu += t.cpu;
        return *this;
    }
    friend Tempo operator-(Tempo a, const Tempo& b) { return {a.parede - b.parede, a.cpu - b.cpu}; }
};

class Marca {
  public:
    Marca() : parede_(std::chrono::steady_clock::now()), cpu_(Cpu()) {}
    Tempo Desde() const {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - parede_).count(),
                Cpu() - cpu_};
    }

  private:
    static double Cpu() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    std::chrono::steady_clock::time_point parede_;
    double cpu_;
};

double MiB(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

long PicoKiB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

class Pasta {
  public:
    explicit Pasta(const std::string& nome) {
        std::string modelo = (fs::temp_directory_path() / (nome + "-XXXXXX")).string();
        if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
        caminho_ = modelo;
    }
    ~Pasta() {
        std::error_code ignorado;
        fs::remove_all(caminho_, ignorado);
    }
    const fs::path& Caminho() const { return caminho_; }

  private:
    fs::path caminho_;
};

class RelogioFixo final : public Relogio {
  public:
    explicit RelogioFixo(Data hoje) : hoje_(hoje) {}
    Momento Agora() const override { return {hoje_, 10, 0, 0}; }

  private:
    Data hoje_;
};

void GravarArquivo(const fs::path& caminho, std::string_view bytes) {
    std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
    saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    saida.close();
    if (!saida) throw std::runtime_error("cannot write " + caminho.string());
}

std::string LerArquivo(const fs::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entrada), {});
}

struct Resultado {
    Tempo total;
    std::size_t processos = 0, arquivos = 0, bytes = 0, falhas = 0;
    fs::path pasta;                // the working folder
    std::vector<fs::path> saidas;  // the tracking files written, by name, for the limit
    // Where the time went: copy and open, RIREGI loaded with the lookups built, the export.
    Tempo copia, carga, clientes;
};

// Counts the processes assembled: the selection sets the process counter once per process.
class ContadorProcessos final : public Observador {
  public:
    void DefinirRotulo(Rotulo r, std::string_view texto) override {
        if (r == Rotulo::Contador && !texto.starts_with("0 ")) ++processos;
    }
    std::size_t processos = 0;
};

class SempreConectado final : public VerificadorConexao {
  public:
    bool Conectado() override { return true; }
};

std::size_t Ocorrencias(std::string_view texto, std::string_view trecho) {
    std::size_t n = 0;
    for (std::size_t p = texto.find(trecho); p != std::string_view::npos;
         p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

// One transfer's selection, assembly and writing, through the export itself
// (ExportacaoClientes::PrepararArquivo); the files stay in `programa`/TRACORA. No FTP server is
// set, so the first upload fails at once without a connection and every client gets its FTP
// error line, as a transfer whose server refused does.
Resultado Transferir(const fs::path& aduvix, const fs::path& programa,
                     const std::vector<LinhaCliente>& clientes, Data hoje, bool varredura,
                     unsigned produtores) {
    Resultado r;
    const Marca inicio;
    ConfiguracoesAtuais ajustes;
    ajustes.Alterar([&](Configuracoes& c) { c.aduvix = ParaWindows1252(aduvix.string()); });
    ContadorProcessos observador;
    CopiasTrabalho copias(programa, ajustes, observador);
    ConjuntoTemporario temporario;
    // As the send cycle does: RIREGI loads, and the lookup tables are indexed, from the tables read
    // with their copies while the rest is copied.
    CargaAntecipada carga(temporario);
    copias.CopiarTabelas([&](Tabela t) {
        if (!varredura) carga.Copiada(t, copias.Lida(t));
    });
    if (!copias.VerificarTabelas() || !copias.AbrirTabelas())
        throw std::runtime_error("tables missing or damaged");
    r.copia = inicio.Desde();

    const Esperado<RegraPermanencia> regra =
        LerRegraPermanencia(copias.Aberta(Tabela::CONFCEX)).Regra();
    if (!regra) throw std::runtime_error(ParaUtf8(regra.Motivo()));

    const RelogioFixo relogio(hoje);
    const Identidade identidade{"bench", "bench"};
    std::optional<SelecaoMontada> montada;
    if (varredura) {  // the scans need no preparation
        CarregarProcessos(copias.Aberta(Tabela::RIREGI), temporario);
        montada.emplace(copias, temporario, std::make_unique<BuscasSequenciais>(copias), observador,
                        relogio, identidade);
    } else {
        montada.emplace(copias, temporario, observador, relogio, identidade, &carga);
    }
    r.carga = inicio.Desde() - r.copia;
    SelecaoProcessos& selecao = montada->Selecao();
    ConjuntoTracora tracora;
    SempreConectado conexao;
    ExportacaoClientes exportacao({ajustes, observador, conexao, relogio, identidade,
                                   copias.PastaTrabalho(), false, produtores},
                                  selecao, tracora);
    exportacao.PrepararArquivo(clientes, Despachante{}, *regra);
    copias.FecharTabelas();
    r.total = inicio.Desde();
    r.clientes = r.total - r.copia - r.carga;

    r.pasta = copias.PastaTrabalho();
    for (const auto& e : fs::directory_iterator(copias.PastaTrabalho()))
        if (e.path().filename().string().starts_with("tk")) r.saidas.push_back(e.path());
    std::sort(r.saidas.begin(), r.saidas.end());
    for (const fs::path& saida : r.saidas) r.bytes += fs::file_size(saida);
    r.arquivos = r.saidas.size();
    r.processos = observador.processos;
    r.falhas =
        Ocorrencias(LerArquivo(copias.PastaTrabalho() / kNomeLog), "Erro ao ler o(s) processo(s)");
    return r;
}

// The eleven tables copied, then the same output bytes written.
Tempo Limite(const fs::path& aduvix, const fs::path& destino, const std::vector<fs::path>& saidas) {
    fs::create_directories(destino);
    Marca inicio;
    for (const std::string_view tabela : TabelasAduvix)
        for (const char* extensao : {".DBF", ".DBT"}) {
            const fs::path origem = aduvix / (std::string(tabela) + extensao);
            if (fs::exists(origem))
                fs::copy_file(origem, destino / origem.filename(),
                              fs::copy_options::overwrite_existing);
        }
    Tempo tempo = inicio.Desde();
    for (const fs::path& saida : saidas) {
        const std::string bytes = LerArquivo(saida);  // not timed: only the writing is the limit's
        const Marca escrita;
        GravarArquivo(destino / saida.filename(), bytes);
        tempo += escrita.Desde();
    }
    return tempo;
}

std::optional<Data> LerHoje(const std::string& t) {
    if (t.size() != 10 || t[2] != '/' || t[5] != '/') return std::nullopt;
    try {
        return Data::DeAmd(std::stoi(t.substr(6)), std::stoi(t.substr(3, 2)),
                           std::stoi(t.substr(0, 2)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int Rodar(int argc, char** argv) {
    fs::path aduvix;
    std::optional<Data> hoje;
    bool comVarredura = false;
    int vezes = 3;
    unsigned produtores = ProdutoresPadrao();
    fs::path guardar;                  // where the best run's tracking files and log are kept
    std::optional<double> metaLimite;  // the ratio to the limit that counts as met
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--aduvix" && i + 1 < argc)
            aduvix = argv[++i];
        else if (a == "--hoje" && i + 1 < argc)
            hoje = LerHoje(argv[++i]);
        else if (a == "--vezes" && i + 1 < argc)
            vezes = std::max(1, std::atoi(argv[++i]));
        else if (a == "--meta-limite" && i + 1 < argc)
            metaLimite = std::atof(argv[++i]);
        else if (a == "--varredura")
            comVarredura = true;
        else if (a == "--guardar" && i + 1 < argc)
            guardar = argv[++i];
        else if (a == "--produtores" && i + 1 < argc)
            produtores = static_cast<unsigned>(std::max(0, std::atoi(argv[++i])));
        else
            throw std::runtime_error(
                "usage: bench_selecao --aduvix DIR [--hoje dd/mm/aaaa] [--vezes N] [--meta-limite "
                "R]"
                " [--varredura] [--produtores N] [--guardar DIR]");
    }
    if (aduvix.empty()) throw std::runtime_error("--aduvix is required");
    if (!hoje) hoje = RelogioSistema().Agora().data;

    const auto clientes = teste::LerClientes(aduvix / "clientes.json");
    std::uintmax_t tabelas = 0;
    for (const std::string_view tabela : TabelasAduvix)
        for (const char* extensao : {".DBF", ".DBT"}) {
            const fs::path p = aduvix / (std::string(tabela) + extensao);
            if (fs::exists(p)) tabelas += fs::file_size(p);
        }
    std::printf(
        "folder %s: tables %.1f MiB, %zu clients; %u worker thread(s); best of %d runs (the "
        "machine is shared)\n",
        aduvix.c_str(), MiB(static_cast<double>(tabelas)), clientes.size(), produtores, vezes);

    {
        Pasta aquecimento(
            "bench-aquecimento");  // the tables in the page cache, as the generator left them
        Limite(aduvix, aquecimento.Caminho(), {});
    }
    // Each run writes into a folder of its own, kept until the end for the comparisons.
    std::vector<std::unique_ptr<Pasta>> pastas;
    std::optional<Resultado> r;
    for (int i = 0; i < vezes; ++i) {
        pastas.push_back(std::make_unique<Pasta>("bench-programa"));
        Resultado atual =
            Transferir(aduvix, pastas.back()->Caminho(), clientes, *hoje, false, produtores);
        if (!r || atual.total.parede < r->total.parede) r = std::move(atual);
    }
    const long picoKiB = PicoKiB();
    if (!guardar.empty()) {
        // For comparing the output of two builds byte for byte.
        fs::create_directories(guardar);
        for (const fs::path& saida : r->saidas)
            fs::copy_file(saida, guardar / saida.filename(), fs::copy_options::overwrite_existing);
        fs::copy_file(r->pasta / kNomeLog, guardar / kNomeLog,
                      fs::copy_options::overwrite_existing);
    }
    Tempo limite;
    for (int i = 0; i < vezes; ++i) {
        Pasta pasta("bench-limite");
        const Tempo t = Limite(aduvix, pasta.Caminho(), r->saidas);
        if (i == 0 || t.parede < limite.parede) limite = t;
    }

    auto tempo = [](const Tempo& t) {
        char texto[64];
        std::snprintf(texto, sizeof texto, "%.3f s (cpu %.3f)", t.parede, t.cpu);
        return std::string(texto);
    };
    const double razao = r->total.parede / limite.parede;
    const double metaMemoria = 2.0 * MiB(static_cast<double>(tabelas)) + 100.0;
    std::printf(
        "selection + assembly + writing (indexes): %s; %zu processes, %zu files, %.1f MiB, %zu "
        "failed\n",
        tempo(r->total).c_str(), r->processos, r->arquivos, MiB(static_cast<double>(r->bytes)),
        r->falhas);
    std::printf(
        "  copy and open %s (RIREGI loading meanwhile), RIREGI loaded and lookups built %s, export "
        "of the clients %s\n",
        tempo(r->copia).c_str(), tempo(r->carga).c_str(), tempo(r->clientes).c_str());
    const std::string meta =
        metaLimite ? " (goal <= " + std::to_string(*metaLimite).substr(0, 4) + ")" : "";
    std::printf(
        "limit (copy the 11 tables + write the same bytes): %s; ratio %.2f%s, in cpu %.2f\n",
        tempo(limite).c_str(), razao, meta.c_str(), r->total.cpu / limite.cpu);
    std::printf("peak memory: %.1f MiB (goal < 2 x tables + 100 MiB = %.1f MiB)\n",
                picoKiB / 1024.0, metaMemoria);
    bool ok = (!metaLimite || razao <= *metaLimite) && picoKiB / 1024.0 < metaMemoria;
    if (comVarredura) {
        // The reference is the program the scans describe: every client on the calling thread.
        // The same scans with the worker threads are shown as well.
        auto varrer = [&](unsigned comProdutores) {
            Pasta programa("bench-varredura");
            const Resultado v =
                Transferir(aduvix, programa.Caminho(), clientes, *hoje, true, comProdutores);
            if (v.saidas.size() != r->saidas.size())
                throw std::runtime_error("the scan wrote other files");
            for (std::size_t i = 0; i < r->saidas.size(); ++i)
                if (r->saidas[i].filename() != v.saidas[i].filename() ||
                    LerArquivo(r->saidas[i]) != LerArquivo(v.saidas[i]))
                    throw std::runtime_error("the scan wrote another " +
                                             r->saidas[i].filename().string());
            return v.total;
        };
        const Tempo umaThread = varrer(0);
        const double vezesMaisRapido = umaThread.parede / r->total.parede;
        std::printf(
            "plain scan (BuscasSequenciais), on one thread: %s, same files; indexes %.0fx faster "
            "(goal >= 100)\n",
            tempo(umaThread).c_str(), vezesMaisRapido);
        if (produtores > 0) {
            const Tempo comThreads = varrer(produtores);
            std::printf("plain scan with the same %u worker thread(s): %s; indexes %.0fx faster\n",
                        produtores, tempo(comThreads).c_str(), comThreads.parede / r->total.parede);
        }
        ok = ok && vezesMaisRapido >= 100.0;
    }
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Rodar(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_selecao: %s\n", ParaUtf8(e.what()).c_str());
        return 1;
    }
}
