#include "aduvix/copias_trabalho.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "common/texto.h"
#include "support/aduvix_folder.h"
#include "support/recording_observer.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using teste::GravarArquivo;
using teste::LerArquivo;
using teste::ObservadorGravador;
using teste::PastaTemporaria;

class WorkingCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        teste::GerarAduvix(tmp / "aduvix", "--processos 5 --clientes 2");
        UsarPasta((tmp / "aduvix").string());
    }
    void UsarPasta(const std::string& pasta) {
        ajustes.Alterar([&](Configuracoes& c) { c.aduvix = ParaWindows1252(pasta); });
    }
    fs::path Trabalho() const { return tmp / "programa" / "TRACORA"; }

    PastaTemporaria tmp;
    ConfiguracoesAtuais ajustes;
    ObservadorGravador observador;
    CopiasTrabalho copias{tmp / "programa", ajustes, observador};
};

// Every field of every row, as the table gives them now.
std::string Conteudo(const TabelaDbf& tabela) {
    std::string todos;
    for (std::size_t linha = 0; linha < tabela.TotalLinhas(); ++linha)
        for (std::size_t campo = 0; campo < tabela.Campos().size(); ++campo)
            todos.append(tabela.Bruto(linha, campo));
    return todos;
}

TEST_F(WorkingCopies, CopyCheckOpenCloseAndCleanWithProgress) {
    copias.CopiarTabelas();
    EXPECT_EQ(observador.Eventos(),
              (std::vector<std::string>{
                  "rotulo Arquivos: Atualizando informações, aguarde...", "posicao Copia: 0",
                  "maximo Copia: 11", "posicao Copia: 1", "posicao Copia: 2", "posicao Copia: 3",
                  "posicao Copia: 4", "posicao Copia: 5", "posicao Copia: 6", "posicao Copia: 7",
                  "posicao Copia: 8", "posicao Copia: 9", "posicao Copia: 10", "posicao Copia: 11",
                  "rotulo Arquivos: Informações atualizadas"}));
    // Every copy is whole when the call returns (they are written beside the reading), byte for
    // byte, and the table opened from the bytes it was written from.
    std::size_t comparadas = 0;
    for (const auto& e : fs::directory_iterator(tmp / "aduvix")) {
        const std::string ext = e.path().extension().string();
        if (ext != ".DBF" && ext != ".DBT") continue;
        EXPECT_EQ(LerArquivo(Trabalho() / e.path().filename()), LerArquivo(e.path())) << e.path();
        ++comparadas;
    }
    EXPECT_GT(comparadas, TabelasAduvix.size());  // the tables and their memo files
    EXPECT_EQ(Conteudo(*copias.Lida(Tabela::RIREGI)),
              Conteudo(TabelaDbf::Abrir(tmp / "aduvix" / "RIREGI.DBF")));
    ASSERT_TRUE(copias.VerificarTabelas());
    ASSERT_TRUE(copias.AbrirTabelas());
    EXPECT_GT(copias.Aberta(Tabela::RIREGI).LinhasVisiveis().size(), 0u);
    copias.FecharTabelas();
    EXPECT_THROW(copias.Aberta(Tabela::RIREGI), std::runtime_error);

    GravarArquivo(Trabalho() / "arquivos.rar", "old support archive made by rar");
    GravarArquivo(Trabalho() / "arquivos.7z", "old support archive made by 7-Zip");
    GravarArquivo(Trabalho() / "transfer.log", "log");
    GravarArquivo(Trabalho() / "tk000100.txt", "tracking file");
    GravarArquivo(Trabalho() / "OUTRA.DBF", "not ours");
    observador.Limpar();
    copias.LimparArquivosTemporarios();
    std::vector<std::string> restantes;
    for (const auto& e : fs::directory_iterator(Trabalho()))
        restantes.push_back(e.path().filename().string());
    std::sort(restantes.begin(), restantes.end());
    EXPECT_EQ(restantes, (std::vector<std::string>{"OUTRA.DBF", "tk000100.txt", "transfer.log"}));
    const auto eventos = observador.Eventos();
    EXPECT_EQ(eventos.front(), "rotulo Arquivos: Limpando arquivos temporários...");
    EXPECT_EQ(eventos[eventos.size() - 2], "rotulo Arquivos: Limpeza concluída");
    EXPECT_EQ(eventos.back(), "posicao Copia: 0");
}

// A file of several stretches (a large memo file, with a byte pattern that shows a stretch out
// of place) reaches its copy whole and in order, and its table still opens from the bytes read.
TEST_F(WorkingCopies, ALargeFileIsCopiedWholeStretchByStretch) {
    const fs::path memo = tmp / "aduvix" / "RIREGI.DBT";
    std::string bytes = LerArquivo(memo);
    const std::size_t original = bytes.size();
    for (std::uint32_t i = 0; bytes.size() < (std::size_t{50} << 20); ++i)
        bytes.append(reinterpret_cast<const char*>(&i), sizeof i);
    GravarArquivo(memo, bytes);

    ASSERT_TRUE(copias.CopiarTabelas());
    EXPECT_TRUE(LerArquivo(Trabalho() / "RIREGI.DBT") == bytes);  // not printed: 50 MB
    EXPECT_EQ(fs::file_size(Trabalho() / "RIREGI.DBT"), bytes.size());
    EXPECT_EQ(Conteudo(*copias.Lida(Tabela::RIREGI)),
              Conteudo(TabelaDbf::Abrir(tmp / "aduvix" / "RIREGI.DBF")));
    EXPECT_GT(bytes.size(), original);
}

// What a reader of a table's rows was given.
struct Leitura {
    std::size_t janelas = 0;
    std::vector<std::uint32_t> linhas;
    std::vector<std::string> valores;  // every field of every row, as the program reads it

    CopiasTrabalho::LeitorLinhas Leitor() {
        return [this](const TabelaDbf& janela) {
            ++janelas;
            for (const std::uint32_t linha : janela.LinhasVisiveis()) {
                linhas.push_back(linha);
                for (std::size_t c = 0; c < janela.Campos().size(); ++c)
                    valores.push_back(janela.LerTexto(linha, c));
            }
        };
    }
};

std::vector<std::string> Valores(const TabelaDbf& t) {
    std::vector<std::string> valores;
    for (const std::uint32_t linha : t.LinhasVisiveis())
        for (std::size_t c = 0; c < t.Campos().size(); ++c) valores.push_back(t.LerTexto(linha, c));
    return valores;
}

// A table given a reader is read a stretch at a time: its copy is still whole, byte for byte; the
// reader gets every visible row once, in file order, with its memo texts, however the rows fall
// across the stretches; and the table opens with its header alone, its rows not kept.
TEST_F(WorkingCopies, ATableGivenAReaderIsReadAStretchAtATimeAndNotKept) {
    // Rows of over 500 bytes (RIREGI, with a memo field) and of about 3 KB (RIFRSE) across
    // stretches of 64 KiB, most rows of neither ending where a stretch does.
    teste::GerarAduvix(tmp / "maior", "--processos 2000 --clientes 2");
    UsarPasta((tmp / "maior").string());
    copias.DefinirTrecho(64 << 10);
    Leitura riregi, rifrse;
    ASSERT_TRUE(copias.CopiarTabelas(
        {}, {{Tabela::RIREGI, riregi.Leitor()}, {Tabela::RIFRSE, rifrse.Leitor()}}));

    for (const auto& e : fs::directory_iterator(tmp / "maior")) {
        const std::string ext = e.path().extension().string();
        if (ext != ".DBF" && ext != ".DBT") continue;
        EXPECT_TRUE(LerArquivo(Trabalho() / e.path().filename()) == LerArquivo(e.path()))
            << e.path();
    }
    for (auto [tabela, leitura] : {std::pair{Tabela::RIREGI, &riregi}, {Tabela::RIFRSE, &rifrse}}) {
        const std::string nome(TabelasAduvix[static_cast<std::size_t>(tabela)]);
        SCOPED_TRACE(nome);
        const TabelaDbf inteira = TabelaDbf::Abrir(tmp / "maior" / (nome + ".DBF"));
        ASSERT_GT(fs::file_size(tmp / "maior" / (nome + ".DBF")), std::size_t{4} << 16);
        EXPECT_GT(leitura->janelas, 4u);
        EXPECT_EQ(leitura->linhas, std::vector<std::uint32_t>(inteira.LinhasVisiveis().begin(),
                                                              inteira.LinhasVisiveis().end()));
        EXPECT_TRUE(leitura->valores == Valores(inteira));  // not printed: megabytes
    }
    ASSERT_TRUE(copias.VerificarTabelas());
    ASSERT_TRUE(copias.AbrirTabelas());
    const TabelaDbf& aberta = copias.Aberta(Tabela::RIREGI);
    EXPECT_EQ(aberta.Campos().size(), TabelaDbf::Abrir(Trabalho() / "RIREGI.DBF").Campos().size());
    EXPECT_TRUE(aberta.LinhasVisiveis().empty());
    EXPECT_FALSE(copias.Aberta(Tabela::RIREG4).LinhasVisiveis().empty());  // read as always
}

// A table read a stretch at a time whose header is damaged, or whose reader fails, does not open,
// and says why; the copies are made all the same.
TEST_F(WorkingCopies, AStretchReadTableThatCannotBeReadDoesNotOpen) {
    std::string rifrse = LerArquivo(tmp / "aduvix" / "RIFRSE.DBF");
    rifrse[0] = 0x30;  // Visual FoxPro
    GravarArquivo(tmp / "aduvix" / "RIFRSE.DBF", rifrse);
    const auto falha = [](const TabelaDbf& janela) {
        if (!janela.LinhasVisiveis().empty()) throw ErroTabela("leitor recusou a linha");
    };
    ASSERT_TRUE(copias.CopiarTabelas(
        {}, {{Tabela::RIFRSE, [](const TabelaDbf&) {}}, {Tabela::RINMRO, falha}}));
    EXPECT_EQ(LerArquivo(Trabalho() / "RIFRSE.DBF"), rifrse);
    EXPECT_FALSE(copias.AbrirTabelas());
    ASSERT_EQ(copias.FalhasAbertura().size(), 2u);
    EXPECT_EQ(copias.FalhasAbertura()[0].arquivo, "RIFRSE.DBF");
    EXPECT_NE(copias.FalhasAbertura()[0].motivo.find("não é uma tabela dBase III (versão 0x30)"_cp),
              std::string::npos)
        << copias.FalhasAbertura()[0].motivo;
    EXPECT_EQ(copias.FalhasAbertura()[1].arquivo, "RINMRO.DBF");
    EXPECT_EQ(copias.FalhasAbertura()[1].motivo, "leitor recusou a linha");
}

// A table of the last cycle, still held while the tables are copied again from other data, keeps
// the bytes it was opened with: the new copies are new files, not the old ones rewritten.
TEST_F(WorkingCopies, ATableStillHeldKeepsItsBytesWhenTheTablesAreCopiedAgain) {
    ASSERT_TRUE(copias.CopiarTabelas());
    const std::shared_ptr<const TabelaDbf> antiga = copias.Lida(Tabela::RIREGI);
    ASSERT_TRUE(antiga);
    const std::string antes = Conteudo(*antiga);

    teste::GerarAduvix(tmp / "outra", "--processos 3 --clientes 1 --semente 9");
    UsarPasta((tmp / "outra").string());
    ASSERT_TRUE(copias.CopiarTabelas());
    ASSERT_TRUE(copias.Lida(Tabela::RIREGI));
    EXPECT_NE(Conteudo(*copias.Lida(Tabela::RIREGI)), antes);  // the data did change
    EXPECT_EQ(Conteudo(*antiga), antes);
}

TEST_F(WorkingCopies, AMissingTableStopsTheCheckAtItsPlace) {
    fs::remove(tmp / "aduvix" / "RINMRO.DBF");
    copias.CopiarTabelas();
    EXPECT_TRUE(fs::exists(Trabalho() / "RIFRSE.DBF"));
    EXPECT_FALSE(copias.VerificarTabelas());
    EXPECT_EQ(copias.Ausente(), "RINMRO.DBF");
}

TEST_F(WorkingCopies, FolderSpellingsThatStillReachTheTables) {
    for (const auto& e :
         fs::directory_iterator(tmp / "aduvix")) {  // as copied from Windows: lower case
        std::string nome = e.path().filename().string();
        for (char& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::rename(e.path(), tmp / "aduvix" / nome);
    }
    UsarPasta((tmp / "aduvix").string() + "/");
    copias.CopiarTabelas();
    EXPECT_TRUE(copias.VerificarTabelas());
    EXPECT_TRUE(fs::exists(Trabalho() / "RIREGI.DBT"));
}

// Aduvix files that cannot be copied: each failure names the file and its cause, no copy of it is
// left behind (a 0-byte memo copy would open as a table without memos), and the other tables are
// still copied.
TEST_F(WorkingCopies, EveryCopyIsCheckedAndAFailureNamesTheFileAndTheCause) {
    struct Caso {
        const char* caso;
        std::function<void(const fs::path& aduvix)> preparar;
        std::string arquivo;  // the failed copy
        std::string motivo;   // UTF-8
    };
    const Caso casos[] = {
        {"a folder named like a table",
         [](const fs::path& a) {
             fs::remove(a / "RIREG4.DBF");
             fs::create_directory(a / "RIREG4.DBF");
         },
         "RIREG4.DBF", "RIREG4.DBF na pasta do sistema não é um arquivo comum"},
        {"a FIFO named like a memo file (an open for reading would wait)",
         [](const fs::path& a) {
             fs::remove(a / "RIREGI.DBT");
             ASSERT_EQ(::mkfifo((a / "RIREGI.DBT").c_str(), 0600), 0);
         },
         "RIREGI.DBT", "RIREGI.DBT na pasta do sistema não é um arquivo comum"},
        {"a device named like a table",
         [](const fs::path& a) {
             fs::remove(a / "RIIMPO.DBF");
             fs::create_symlink("/dev/zero", a / "RIIMPO.DBF");
         },
         "RIIMPO.DBF", "RIIMPO.DBF na pasta do sistema não é um arquivo comum"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.caso);
        PastaTemporaria programa;
        const fs::path aduvix = programa / "aduvix";
        fs::copy(tmp / "aduvix", aduvix);
        caso.preparar(aduvix);
        UsarPasta(aduvix.string());
        CopiasTrabalho outras{programa.Caminho(), ajustes, observador};
        std::vector<Tabela> copiadas;
        EXPECT_FALSE(outras.CopiarTabelas([&](Tabela t) { copiadas.push_back(t); }));
        ASSERT_EQ(outras.FalhasCopia().size(), 1u);
        EXPECT_EQ(outras.FalhasCopia()[0].arquivo, caso.arquivo);
        EXPECT_EQ(ParaUtf8(outras.FalhasCopia()[0].motivo), caso.motivo);
        const fs::path trabalho = programa / "TRACORA";
        EXPECT_FALSE(fs::exists(trabalho / caso.arquivo));
        EXPECT_EQ(copiadas.size(), TabelasAduvix.size() - 1);  // not the failed table's
        EXPECT_TRUE(fs::exists(trabalho / "RINMRO.DBF"));      // the last table
    }
}

// A full disk (here a file-size limit, which fails a write as a full disk does) names the
// working folder and the reason, stops the copying and leaves no partial copy.
TEST_F(WorkingCopies, AFullDiskFailsTheCopyNamingTheWorkingFolder) {
    // RINMRO is copied just before RIFRSE, the one larger file: a limit just under RINMRO's size
    // fails it first, and would fail RIFRSE too if the copying went on.
    const std::string nome = "RINMRO.DBF";
    const rlim_t limite = fs::file_size(tmp / "aduvix" / nome) - 1;
    for (const auto& e : fs::directory_iterator(tmp / "aduvix")) {
        if (e.path().filename() == nome) continue;
        ASSERT_EQ(fs::file_size(e.path()) > limite, e.path().filename() == "RIFRSE.DBF")
            << e.path();
    }

    int canal[2];
    ASSERT_EQ(::pipe(canal), 0);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        // Past the limit a write fails with EFBIG once the signal is ignored.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limite, limite};
        ::setrlimit(RLIMIT_FSIZE, &r);
        const bool ok = copias.CopiarTabelas();
        std::string relato = ok ? "ok" : "falha";
        for (const FalhaTabela& f : copias.FalhasCopia())
            relato += "\n" + f.arquivo + "|" + ParaUtf8(f.motivo);
        (void)!::write(canal[1], relato.data(), relato.size());
        ::_exit(0);
    }
    ::close(canal[1]);
    std::string relato;
    char bloco[4096];
    for (ssize_t n; (n = ::read(canal[0], bloco, sizeof bloco)) > 0;)
        relato.append(bloco, static_cast<std::size_t>(n));
    ::close(canal[0]);
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "status " << estado;

    EXPECT_EQ(relato, "falha\n" + nome + "|Não foi possível gravar " + nome +
                          " na pasta de trabalho " + Trabalho().string() +
                          ": arquivo maior que o limite do sistema");
    EXPECT_FALSE(fs::exists(Trabalho() / nome));
    EXPECT_FALSE(fs::exists(Trabalho() / "RIFRSE.DBF"));  // the copying stopped there
}

TEST_F(WorkingCopies, AWorkingFolderThatCannotBeMadeIsNamed) {
    fs::create_directories(tmp / "programa");
    GravarArquivo(Trabalho(), "a file where the folder goes");
    EXPECT_FALSE(copias.CopiarTabelas());
    ASSERT_EQ(copias.FalhasCopia().size(), 1u);
    EXPECT_EQ(copias.FalhasCopia()[0].arquivo, "");
    EXPECT_EQ(ParaUtf8(copias.FalhasCopia()[0].motivo),
              "Não foi possível criar a pasta de trabalho " + Trabalho().string() +
                  ": um nome do caminho é um arquivo, não uma pasta");
}

TEST_F(WorkingCopies, WrongOrEmptyFolderCopiesNothing) {
    for (const std::string& pasta : {std::string(""), (tmp / "nowhere").string()}) {
        UsarPasta(pasta);
        copias.CopiarTabelas();
        EXPECT_FALSE(copias.VerificarTabelas()) << pasta;
    }
}

TEST_F(WorkingCopies, DamagedTablesAreNamedInOneMessage) {
    copias.CopiarTabelas();
    GravarArquivo(Trabalho() / "RIIMPO.DBF", "this is no table");
    GravarArquivo(Trabalho() / "RIEMBA.DBF", std::string(40, '\x03'));
    EXPECT_FALSE(copias.AbrirTabelas());
    EXPECT_EQ(observador.Eventos("mensagem"),
              (std::vector<std::string>{"mensagem erro [Atenção] Não foi possível abrir o(s) "
                                        "arquivo(s) : \r\rRIIMPO.DBF\rRIEMBA.DBF\r"}));
    EXPECT_EQ(copias.MotivosFalha().size(), 2u);
    ASSERT_EQ(copias.FalhasAbertura().size(), 2u);
    EXPECT_EQ(copias.FalhasAbertura()[1].arquivo, "RIEMBA.DBF");
    EXPECT_EQ(copias.FalhasAbertura()[1].motivo, copias.MotivosFalha()[1]);
    EXPECT_NO_THROW(copias.Aberta(Tabela::RIREGI));  // the others stay open
}

TEST_F(WorkingCopies, CleaningClosesTheOpenTablesAndCountsEveryTableOnce) {
    ASSERT_TRUE(copias.CopiarTabelas());
    ASSERT_TRUE(copias.AbrirTabelas());
    observador.Limpar();
    copias.LimparArquivosTemporarios();
    EXPECT_THROW(copias.Aberta(Tabela::RIREGI), std::runtime_error);
    for (const std::string_view tabela : TabelasAduvix) {
        EXPECT_FALSE(fs::exists(Trabalho() / (std::string(tabela) + ".DBF"))) << tabela;
        EXPECT_FALSE(fs::exists(Trabalho() / (std::string(tabela) + ".DBT"))) << tabela;
    }
    std::vector<std::string> posicoes;
    for (const std::string& e : observador.Eventos())
        if (e.starts_with("posicao")) posicoes.push_back(e);
    std::vector<std::string> esperadas{"posicao Copia: 0"};
    for (int i = 1; i <= 11; ++i) esperadas.push_back("posicao Copia: " + std::to_string(i));
    esperadas.push_back("posicao Copia: 0");
    EXPECT_EQ(posicoes, esperadas);
}

TEST_F(WorkingCopies, CleaningAMissingWorkingFolderOnlyMovesTheGauge) {
    copias.LimparArquivosTemporarios();
    EXPECT_FALSE(fs::exists(Trabalho()));
}

}  // namespace
}  // namespace tracora
