// What the control-panel tests share: the two real databases as test types, the panel's tables
// with a known data set, an observer that records what the user would see, and one login session.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendario.h"
#include "common/observador.h"
#include "common/texto.h"
#include "controlpanel/alternador_login.h"
#include "controlpanel/painel_controle.h"
#include "settings/configuracoes.h"
#include "support/fakes.h"
#include "support/odbc_databases.h"
#include "support/windows1252.h"

namespace tracora::teste {

inline std::string Repetir(std::string_view pedaco, std::size_t vezes) {
    std::string s;
    for (std::size_t i = 0; i < vezes; ++i) s += pedaco;
    return s;
}

// A client name longer than one piece of the ODBC reader (2047 UTF-16 units), with a character
// outside the Basic Multilingual Plane split across the two pieces.
inline std::string NomeLongoUtf8() {
    return std::string(2046, 'a') + "😀" + Repetir("ção", 1000);
}
inline std::string NomeLongoCp1252() {
    return std::string(2046, 'a') + "?" + Cp(Repetir("ção", 1000));
}

// The panel's two tables. The client table has its column names in lower case, as web panels make
// them; rows are inserted out of id and name order, and no key orders them.
inline std::string DadosPainel() {
    return R"(
DROP TABLE IF EXISTS trc_imp_despachantes;
DROP TABLE IF EXISTS trc_imp_despachantes_usuarios;
CREATE TABLE trc_imp_despachantes (id INTEGER, codigo VARCHAR(20), nome VARCHAR(100),
                                   login VARCHAR(255), senha VARCHAR(255));
CREATE TABLE trc_imp_despachantes_usuarios (id INTEGER, despachante VARCHAR(20), nome TEXT,
                                            arquivo VARCHAR(255), consignatario VARCHAR(20), email VARCHAR(255));
INSERT INTO trc_imp_despachantes VALUES (1, '01', 'Despachos Áurea Ltda', 'joao', 's3nha');
INSERT INTO trc_imp_despachantes VALUES (2, '02', 'Uno Comércio', 'uno', '1');
INSERT INTO trc_imp_despachantes VALUES (3, '03', 'Sem Clientes', 'vazio', 'v');
INSERT INTO trc_imp_despachantes VALUES (4, 'D''4', 'O''Brien Despachos', 'o''brien', 'it''s');
INSERT INTO trc_imp_despachantes VALUES (5, '05', 'Barra Invertida', 'barra', 'c:\x''y');
INSERT INTO trc_imp_despachantes VALUES (6, '06', 'Primeiro', 'dup', 'd');
INSERT INTO trc_imp_despachantes VALUES (7, '07', 'Segundo', 'dup', 'd');
INSERT INTO trc_imp_despachantes VALUES (8, '08', 'Acentuação', 'josé', 'ção€');
INSERT INTO trc_imp_despachantes VALUES (9, '09', 'Caixa Mista', 'Ana.Souza', 'Senha');
INSERT INTO trc_imp_despachantes_usuarios VALUES (12, '01', 'Importação Zeta', '000123;000456', '45', 'zeta@exemplo.com.br');
INSERT INTO trc_imp_despachantes_usuarios VALUES (10, '01', 'Alfa Ω Trading 😀', '000789', NULL, '');
INSERT INTO trc_imp_despachantes_usuarios VALUES (11, '01', 'Beta', '000999', '', NULL);
INSERT INTO trc_imp_despachantes_usuarios VALUES (20, '02', 'Uno Cliente', '111', NULL, 'uno@exemplo.com.br');
INSERT INTO trc_imp_despachantes_usuarios VALUES (40, 'D''4', 'Cliente Aspas', '222', 'O''K', 'aspas@exemplo.com.br');
INSERT INTO trc_imp_despachantes_usuarios VALUES (50, '05', 'Cliente Barra', '333', NULL, NULL);
INSERT INTO trc_imp_despachantes_usuarios VALUES (60, '06', 'Cliente Primeiro', '444', NULL, NULL);
INSERT INTO trc_imp_despachantes_usuarios VALUES (70, '07', 'Cliente Segundo', '555', NULL, NULL);
INSERT INTO trc_imp_despachantes_usuarios VALUES (90, '09', 'Cliente Caixa', '777', NULL, NULL);
INSERT INTO trc_imp_despachantes_usuarios VALUES (80, '08', ')" +
           NomeLongoUtf8() + R"(', '666', NULL, NULL);
)";
}

// Every row of both tables, to show that nothing changed them.
inline constexpr std::string_view kConteudoPainel =
    "SELECT id, codigo, nome, login, senha FROM trc_imp_despachantes ORDER BY id;\n"
    "SELECT id, despachante, nome, arquivo, consignatario, email FROM "
    "trc_imp_despachantes_usuarios ORDER BY id;\n";

struct Sqlite {
    static void Preparar() { OdbcTeste::Instancia(); }
    static std::string Dsn() { return OdbcTeste::kDsnSqlite; }
    static void Executar(std::string_view sql) { ExecutarSqlite(sql); }
    static std::string Consultar(std::string_view sql) { return ConsultarSqlite(sql); }
};

struct MariaDb {
    static void Preparar() { ServidorMariaDb::Compartilhado(); }
    static std::string Dsn() { return OdbcTeste::kDsnMariaDb; }
    static void Executar(std::string_view sql) { ServidorMariaDb::Compartilhado().Executar(sql); }
    static std::string Consultar(std::string_view sql) {
        return ServidorMariaDb::Compartilhado().Consultar(sql);
    }
};

using Bancos = ::testing::Types<Sqlite, MariaDb>;

struct NomesBancos {
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, Sqlite> ? "SQLite" : "MariaDB";
    }
};

// Records every call as one line of text, in order; texts stay Windows-1252.
class ObservadorGravador : public Observador {
  public:
    std::vector<std::string> eventos;

    void DefinirPosicao(Medidor m, std::int64_t v) override {
        eventos.push_back("Posicao " + std::string(m == Medidor::Espera ? "Espera " : "outro ") +
                          std::to_string(v));
    }
    void Habilitar(Controle c, bool sim) override {
        eventos.push_back("Habilitar " + Nome(c) + (sim ? " 1" : " 0"));
    }
    void DefinirLegenda(Controle c, std::string_view texto) override {
        eventos.push_back("Legenda " + Nome(c) + " " + std::string(texto));
    }
    void Temporizador(bool ativo) override {
        eventos.push_back(ativo ? "Temporizador 1" : "Temporizador 0");
    }
    void Mensagem(std::string_view titulo, std::string_view texto, Icone icone) override {
        const char* nomes[] = {"Informacao", "Aviso", "Erro", "Pergunta"};
        eventos.push_back("Mensagem " + std::string(titulo) + "|" + std::string(texto) + "|" +
                          nomes[static_cast<int>(icone)]);
    }

  private:
    static std::string Nome(Controle c) {
        switch (c) {
            case Controle::Conectar:
                return "Conectar";
            case Controle::Enviar:
                return "Enviar";
            case Controle::PopEnviar:
                return "PopEnviar";
            default:
                return "outro";
        }
    }
};

inline const Identidade kIdentidade{"maria", "ESCRITORIO1"};

// The texts the user sees, as Windows-1252 events of ObservadorGravador.
inline std::string CaixaCredenciais() {
    return Cp(
        "Mensagem Tracora - Atenção|Usuário ou Senha inválidos. Verifique as configurações.|Erro");
}
inline std::string CaixaSemClientes() {
    return Cp(
        "Mensagem Tracora - Atenção|Nenhum cliente cadastrado!\r\rAcesse o Painel de Controle do "
        "Tracora e adicione\ralgum cliente para que o sistema funcione corretamente.|Aviso");
}
inline std::string CaixaErroClientes() {
    return Cp(
        "Mensagem Tracora - Atenção|Houve um erro na abertura do cadastro de "
        "clientes!\r\rVerifique "
        "suas configurações e tente novamente.|Erro");
}
inline const std::vector<std::string> kAgendaLigada = {"Temporizador 1", "Habilitar Enviar 1",
                                                       "Habilitar PopEnviar 1"};

// The panel and its Conectar button as the program wires them, with ReiniciarDados reduced to the
// reconnect and counted.
struct Sessao {
    explicit Sessao(std::string dsn, std::filesystem::path trabalho)
        : fonte(std::move(dsn)),
          painel([this] { return fonte; }, observador),
          alternador(
              painel, ajustes, [this] { return Reiniciar(); }, std::move(trabalho), relogio,
              kIdentidade) {}

    bool Reiniciar() {
        ++reinicios;
        if (aoReiniciar) aoReiniciar(reinicios);
        return painel.Reconectar();
    }

    bool Clicar(std::string_view usuario, std::string_view senha, std::stop_token parada = {}) {
        ajustes.Alterar([&](Configuracoes& c) {
            c.usuario = usuario;
            c.senha = senha;
        });
        return alternador.Alternar(parada);
    }
    bool Clicar(std::stop_token parada = {}) { return alternador.Alternar(parada); }

    ObservadorGravador observador;
    std::string fonte;
    ConfiguracoesAtuais ajustes;
    RelogioFixo relogio{Momento{*Data::DeAmd(2024, 5, 6), 7, 8, 9}};
    int reinicios = 0;
    std::function<void(int)> aoReiniciar;  // called with the attempt's number, before it
    PainelControle painel;
    AlternadorLogin alternador;
};

}  // namespace tracora::teste
