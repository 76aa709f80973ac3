// Sample Aduvix folders for tests, written by the project's generator through python3-dbf, and
// the working copies of such a folder, open for reading.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "aduvix/copias_trabalho.h"
#include "aduvix/grupos_processo.h"
#include "common/observador.h"
#include "settings/configuracoes.h"
#include "support/temp_dir.h"

namespace tracora::teste {

// Runs scripts/gerar_aduvix.py into `pasta` with the extra arguments given; throws on failure.
void GerarAduvix(const std::filesystem::path& pasta, const std::string& argumentos = "");
// As GerarAduvix, and the folder's broker and clients loaded into the tests' SQLite control panel
// (data source TracoraSqlite); `sql` is where the panel's statements are written on the way.
void GerarAduvixComPainel(const std::filesystem::path& pasta, const std::filesystem::path& sql,
                          const std::string& argumentos);
// A program folder whose Tracora.ini names the tests' SQLite control panel.
void CriarPastaPrograma(const std::filesystem::path& pasta);

// Runs tests/fixtures/gerar_aduvix_casos.py: the folders casos, sem_ultfrase and dourado
// under `raiz`.
void GerarCasos(const std::filesystem::path& raiz);
// Those folders, written on first use and removed when the test program ends.
const std::filesystem::path& PastaCasos();

// Runs a shell command line; throws with its text when it exits non-zero.
void Executar(const std::string& comando);

// The eleven tables of an Aduvix folder copied into a temporary program folder and opened, as a
// transfer has them; throws when a table is missing or does not open.
class TabelasAbertas {
  public:
    explicit TabelasAbertas(const std::filesystem::path& aduvix);

    const CopiasTrabalho& Copias() const { return copias_; }
    const TabelaDbf& operator[](Tabela tabela) const { return copias_.Aberta(tabela); }

  private:
    PastaTemporaria programa_;
    ConfiguracoesAtuais ajustes_;
    Observador observador_;
    CopiasTrabalho copias_;
};

// RINMRO's and RIFRSE's groups made ahead from the tables open in `copias`, as a transfer makes
// them while it copies those tables: each read in windows of `porJanela` rows.
std::unique_ptr<GruposProntos> GruposDasTabelas(const CopiasTrabalho& copias,
                                                std::size_t porJanela);

}  // namespace tracora::teste
