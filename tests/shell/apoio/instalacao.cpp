/*
 * Builds the surroundings a desktop test runs against: panel tables, an Aduvix folder, an FTP
 * server and a Tracora.ini tying them together. The folder and server are created on first use and
 * shared for the rest of the process, while each Instalacao has its own program folder. GravarIni
 * starts the server if needed, since it writes the port, but does not fill the panel tables;
 * PrepararPainel does that.
 */
#include "apoio/instalacao.h"

#include <vector>

#include "common/texto.h"
#include "support/aduvix_folder.h"
#include "support/odbc_databases.h"

namespace tracora::teste {

void PrepararPainel() {
    OdbcTeste::Instancia();
    // Dropping the tables first gives each call the same rows, whatever an earlier test wrote. The
    // client rows mix filled, NULL and empty columns.
    ExecutarSqlite(R"(
DROP TABLE IF EXISTS trc_imp_despachantes;
DROP TABLE IF EXISTS trc_imp_despachantes_usuarios;
CREATE TABLE trc_imp_despachantes (codigo VARCHAR(20), nome VARCHAR(100), login VARCHAR(255), senha VARCHAR(255));
CREATE TABLE trc_imp_despachantes_usuarios (despachante VARCHAR(20), nome TEXT, arquivo VARCHAR(255),
                                            consignatario VARCHAR(20), email VARCHAR(255));
INSERT INTO trc_imp_despachantes VALUES ('01', 'Despachos Áurea Ltda', 'joao', 's3nha');
INSERT INTO trc_imp_despachantes VALUES ('03', 'Sem Clientes', 'vazio', 'v');
INSERT INTO trc_imp_despachantes_usuarios VALUES ('01', 'Importação Cem', '000100', '000100', '');
INSERT INTO trc_imp_despachantes_usuarios VALUES ('01', 'Cento e Um', '000101', NULL, NULL);
INSERT INTO trc_imp_despachantes_usuarios VALUES ('01', 'Cento e Dois', '000102', '', '');
)");
}

const std::filesystem::path& PastaAduvix() {
    // Declared before the path so that it exists when the lambda runs and is removed after it at
    // exit.
    static PastaTemporaria pasta;
    static const std::filesystem::path aduvix = [] {
        const std::filesystem::path p = pasta / "Aduvix";
        GerarAduvix(p, "--processos 12 --clientes 3 --hoje 2024-05-06");
        return p;
    }();
    return aduvix;
}

ServidorFtp& Ftp() {
    static ServidorFtp servidor(
        OpcoesFtp{.usuarios = {std::string(kUsuarioFtp) + ":" + kSenhaFtp + ":elradfmw"},
                  .tls = std::nullopt});
    return servidor;
}

Instalacao::Instalacao() {
    std::filesystem::create_directories(Programa());
}

void Instalacao::GravarIni(const std::map<std::string, std::string>& mudancas) {
    // The panel login has to match a row inserted by PrepararPainel.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> secoes = {
        {"CONFIGURACOES", {{"Aduvix", PastaAduvix().string()}, {"Intervalo", "12"}}},
        {"PAINELCONTROLE", {{"Usuario", "joao"}, {"Senha", "s3nha"}}},
        {"FTP",
         {{"ServidorFTP", "127.0.0.1"},
          {"UsuarioFTP", kUsuarioFtp},
          {"SenhaFTP", kSenhaFtp},
          {"PortaFTP", std::to_string(Ftp().Porta())},
          {"EnviarInicio", "Não"},
          {"Passivo", "Sim"}}},
        {"ODBC", {{"DataSource", OdbcTeste::kDsnSqlite}}},
    };
    // "CONFIGURACOES/Intervalo" splits at the slash and replaces the 12 above. A new key is
    // appended to its section, and an unknown section is added at the end.
    for (const auto& [chave, valor] : mudancas) {
        const std::string secao = chave.substr(0, chave.find('/'));
        const std::string nome = chave.substr(chave.find('/') + 1);
        bool feito = false;
        for (auto& [s, chaves] : secoes) {
            if (s != secao) continue;
            for (auto& [k, v] : chaves)
                if (k == nome) v = valor, feito = true;
            if (!feito) chaves.emplace_back(nome, valor), feito = true;
        }
        if (!feito) secoes.push_back({secao, {{nome, valor}}});
    }
    std::string texto;
    for (const auto& [secao, chaves] : secoes) {
        texto += "[" + secao + "]\r\n";
        for (const auto& [k, v] : chaves) texto += k + "=" + v + "\r\n";
        texto += "\r\n";
    }
    // The whole text is converted once here, so values in mudancas must still be UTF-8.
    GravarArquivo(Programa() / "Tracora.ini", ParaWindows1252(texto));
}

std::string Instalacao::LerIni() const {
    return LerArquivo(Programa() / "Tracora.ini");
}

}  // namespace tracora::teste
