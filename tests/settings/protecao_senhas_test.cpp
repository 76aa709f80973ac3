/*
 * Checks how ProtecaoSenhas turns passwords into prefixed text and back, and how it creates, keeps
 * and refuses its key file. The fixture gives each test a temporary folder and a key path whose
 * parent folders are missing, so the first Proteger has to create them. Failures surface in two
 * ways: Ler returns no password plus a reason, while Proteger throws. Several tests alter the key
 * file between calls on one object, so they pass only if the file is consulted again. The last
 * test covers the default key path and changes the process environment while it runs.
 */
#include "settings/protecao_senhas.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

#include "common/texto.h"
#include "support/temp_dir.h"

namespace tracora {
namespace {

namespace fs = std::filesystem;
using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaTemporaria;

// The mask drops the file type but keeps setuid, setgid and sticky bits, so a comparison with 0600
// also fails if one of those is set. If stat fails, the expectation is recorded and the zeroed
// struct makes the result 0.
mode_t Modo(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
    return info.st_mode & 07777;
}

class ProtecaoSenhasTeste : public ::testing::Test {
  protected:
    // Declaration order matters: chave is built from tmp and protecao from chave, and the folder
    // is destroyed last.
    PastaTemporaria tmp;
    // The user's configuration folder does not exist yet, as on a first start.
    fs::path chave = tmp / "config" / "tracora" / "chave";
    ProtecaoSenhas protecao{chave};
};

TEST_F(ProtecaoSenhasTeste, ProtectedFormHidesThePasswordAndReadsBack) {
    // In Windows-1252 the "Ú" is the single byte 0xDA, which is not valid UTF-8 before an "n", so
    // the round trip also shows that raw bytes survive.
    const std::string senha = ParaWindows1252("Segredo-Único 'com' aspas");
    const std::string protegida = protecao.Proteger(senha);
    EXPECT_TRUE(protegida.starts_with("tracora:v2:")) << protegida;
    EXPECT_TRUE(ProtecaoSenhas::Protegida(protegida));
    EXPECT_EQ(protegida.find("Segredo"), std::string::npos) << protegida;
    EXPECT_EQ(protegida.find(senha), std::string::npos);

    const SenhaLida lida = protecao.Ler(protegida);
    // Must be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(lida.senha) << lida.motivo;
    EXPECT_EQ(*lida.senha, senha);
    EXPECT_TRUE(lida.motivo.empty());

    // A fresh nonce every time: the same password never gives the same text twice.
    const std::string outra = protecao.Proteger(senha);
    EXPECT_NE(outra, protegida);
    EXPECT_EQ(protecao.Ler(outra).senha, senha);

    // Another program instance with the same key file reads it too.
    EXPECT_EQ(ProtecaoSenhas(chave).Ler(protegida).senha, senha);
}

TEST_F(ProtecaoSenhasTeste, ClearAndEmptyValuesNeedNoKey) {
    EXPECT_EQ(protecao.Proteger(""), "");
    // Comparing with "" requires a present but empty password; an empty optional would fail here.
    EXPECT_EQ(protecao.Ler("").senha, "");
    EXPECT_FALSE(ProtecaoSenhas::Protegida(""));

    // A value in the clear, from a file written before passwords were protected.
    const std::string clara = ParaWindows1252("senha antiga çé");
    EXPECT_FALSE(ProtecaoSenhas::Protegida(clara));
    EXPECT_EQ(protecao.Ler(clara).senha, clara);

    EXPECT_FALSE(fs::exists(chave));
    // Checked apart from the key, since creating just the parent folder would already be a side
    // effect of reading.
    EXPECT_FALSE(fs::exists(tmp / "config"));
}

TEST_F(ProtecaoSenhasTeste, KeyIsCreatedOnFirstProtectionPrivateAndThenKept) {
    EXPECT_FALSE(fs::exists(chave));
    protecao.Proteger("x");
    ASSERT_TRUE(fs::exists(chave));
    EXPECT_EQ(fs::file_size(chave), 32u);
    EXPECT_EQ(Modo(chave), 0600u);
    // Both missing levels, "config" and "config/tracora", must come out private, not just the
    // innermost one.
    EXPECT_EQ(Modo(chave.parent_path()), 0700u);
    EXPECT_EQ(Modo(tmp / "config"), 0700u);
    // Nothing else is left in the key's folder (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(chave.parent_path()), fs::directory_iterator()),
              1);

    const std::string bytes = LerArquivo(chave);
    const std::string protegida = protecao.Proteger("y");
    EXPECT_EQ(LerArquivo(chave), bytes) << "a second protection must reuse the key";
    EXPECT_EQ(protecao.Ler(protegida).senha, "y");
}

TEST_F(ProtecaoSenhasTeste, ValueThatCannotBeDecryptedGivesNoPasswordAndAReason) {
    const std::string boa = protecao.Proteger("senha-do-ftp");
    const std::string corpo = boa.substr(kPrefixoSenhaProtegida.size());
    // Swaps one base64 character, counted from the end of the prefix, for a different valid one.
    // Length and alphabet stay correct, so the refusal has to come from decryption. Each character
    // carries 6 bits: position 20 starts at bit 120, which is byte 15 of the decoded data, and
    // position 2 touches bytes 1 and 2. Counting 6 back from the end lands before the last group
    // of four, clear of any padding.
    auto trocar = [&](std::size_t posicao) {
        std::string s = boa;
        char& c = s[kPrefixoSenhaProtegida.size() + posicao];
        c = c == 'A' ? 'B' : 'A';
        return s;
    };
    ProtecaoSenhas outraChave(tmp / "outra" / "chave");
    const std::string deOutraChave = outraChave.Proteger("senha-do-ftp");

    // The rows move from text that cannot be decoded to well-formed text that fails to decrypt.
    // Cutting four characters keeps the length a multiple of 4, unlike cutting one, so those two
    // rows fail for different reasons.
    const struct {
        const char* caso;
        std::string valor;
    } casos[] = {
        {"prefix only", std::string(kPrefixoSenhaProtegida)},
        {"not base64", std::string(kPrefixoSenhaProtegida) + "!!!!"},
        {"length not a multiple of 4", boa.substr(0, boa.size() - 1)},
        {"padding in the middle", std::string(kPrefixoSenhaProtegida) + "AA==AAAA"},
        {"shorter than nonce and tag", std::string(kPrefixoSenhaProtegida) + "AAAAAAAAAAAA"},
        {"ciphertext changed", trocar(20)},
        {"nonce changed", trocar(2)},
        {"tag changed", trocar(corpo.size() - 6)},
        {"cut by one group", boa.substr(0, boa.size() - 4)},
        {"protected with another key", deOutraChave},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // An altered value equal to the good one would decrypt properly and make the row
        // meaningless.
        ASSERT_NE(c.valor, boa);
        const SenhaLida lida = protecao.Ler(c.valor);
        // The dereference is evaluated just when the expectation fails, which is when a password
        // is present.
        EXPECT_FALSE(lida.senha.has_value()) << *lida.senha;
        EXPECT_FALSE(lida.motivo.empty());
    }
    EXPECT_EQ(protecao.Ler(boa).senha, "senha-do-ftp");
}

TEST_F(ProtecaoSenhasTeste, LostKeyIsNamedAndReadingDoesNotRecreateIt) {
    const std::string protegida = protecao.Proteger("abc");
    // The same object protected a value a moment ago, so a key remembered in memory would make the
    // next read succeed and fail the test.
    fs::remove(chave);
    const SenhaLida lida = protecao.Ler(protegida);
    EXPECT_FALSE(lida.senha);
    EXPECT_NE(lida.motivo.find(chave.string()), std::string::npos) << lida.motivo;
    EXPECT_FALSE(fs::exists(chave));

    // The next protection makes a new key; the old value stays unreadable.
    const std::string nova = protecao.Proteger("abc");
    EXPECT_EQ(protecao.Ler(nova).senha, "abc");
    EXPECT_FALSE(protecao.Ler(protegida).senha);
}

TEST_F(ProtecaoSenhasTeste, DamagedKeyIsNeverReplaced) {
    const std::string protegida = protecao.Proteger("abc");
    // One byte short of the 32 a key has. The mode is set to 0600 afterwards so that length is the
    // sole reason for refusal.
    GravarArquivo(chave, std::string(31, 'k'));
    ::chmod(chave.c_str(), 0600);
    EXPECT_FALSE(protecao.Ler(protegida).senha);
    EXPECT_THROW(protecao.Proteger("abc"), std::runtime_error);
    EXPECT_EQ(LerArquivo(chave), std::string(31, 'k'));
}

// A key another user could have read, or replaced with one of their own, is trusted neither for
// reading nor for protecting, and both say so in the same words.
TEST_F(ProtecaoSenhasTeste, KeyOthersCouldReadOrReplaceIsRefusedForReadingAndProtecting) {
    const std::string protegida = protecao.Proteger("abc");
    const uid_t eu = ::geteuid();
    // The first row is the control: same file, same steps, accepted. Each other row differs from
    // it in either mode or owner, never both.
    const struct {
        const char* caso;
        mode_t modo;
        uid_t dono;
        bool aceita;
    } casos[] = {
        {"0600, own key", 0600, eu, true},
        {"0640, group may read", 0640, eu, false},
        {"0604, others may read", 0604, eu, false},
        {"0620, group may write", 0620, eu, false},
        {"0666, anyone may read and write", 0666, eu, false},
        {"0600, another user's key", 0600, eu + 1000, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // A group of -1 leaves the group unchanged. Giving a file to another user needs root, and
        // root can open the file whatever its mode, so a refusal below must come from inspecting
        // mode and owner, not from a failed open.
        ASSERT_EQ(::chown(chave.c_str(), c.dono, static_cast<gid_t>(-1)), 0)
            << "the tests run as root";
        ASSERT_EQ(::chmod(chave.c_str(), c.modo), 0);
        const SenhaLida lida = protecao.Ler(protegida);
        if (c.aceita) {
            EXPECT_EQ(lida.senha, "abc") << lida.motivo;
            EXPECT_NO_THROW(protecao.Proteger("abc"));
        } else {
            EXPECT_FALSE(lida.senha.has_value()) << *lida.senha;
            // The reason is Windows-1252 text, so the expected words are converted too; otherwise
            // the "á" would not match.
            EXPECT_NE(lida.motivo.find(ParaWindows1252("pode ser acessada por outros usuários")),
                      std::string::npos)
                << lida.motivo;
            EXPECT_NE(lida.motivo.find(chave.string()), std::string::npos) << lida.motivo;
            try {
                protecao.Proteger("abc");
                // Reached when Proteger returns normally, which would mean the key was accepted.
                ADD_FAILURE() << "protected with a key others could reach";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), lida.motivo);
            }
        }
        // Hands the key back after each row, so the chmod and read after the loop work on a key
        // owned by this user.
        ASSERT_EQ(::chown(chave.c_str(), eu, static_cast<gid_t>(-1)), 0);
    }
    // The key was never replaced: made private again, it reads what it protected.
    ASSERT_EQ(::chmod(chave.c_str(), 0600), 0);
    EXPECT_EQ(protecao.Ler(protegida).senha, "abc");
}

// Sets or clears an environment variable for the life of the object.
class Ambiente {
  public:
    // The old value is copied before setenv, which may invalidate the pointer from getenv. A null
    // valor unsets the variable, while "" sets it to empty; the test below needs both.
    Ambiente(const char* nome, const char* valor) : nome_(nome) {
        if (const char* antes = std::getenv(nome)) antes_ = antes;
        valor ? ::setenv(nome, valor, 1) : ::unsetenv(nome);
    }
    ~Ambiente() { antes_ ? ::setenv(nome_, antes_->c_str(), 1) : ::unsetenv(nome_); }

  private:
    // Just the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* nome_;
    std::optional<std::string> antes_;
};

TEST(ProtecaoSenhasCaminho, DefaultKeyFileFollowsTheXdgConfigFolder) {
    {
        Ambiente xdg("XDG_CONFIG_HOME", "/srv/cfg");
        Ambiente home("HOME", "/home/maria");
        EXPECT_EQ(ProtecaoSenhas::ArquivoChavePadrao(), fs::path("/srv/cfg/tracora/chave"));
    }
    // Unset, empty and relative values must all fall back to HOME/.config. The cast gives the list
    // a single element type, without which it would not compile.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relativo/cfg"}) {
        SCOPED_TRACE(xdg ? xdg : "(unset)");
        Ambiente a("XDG_CONFIG_HOME", xdg);
        Ambiente home("HOME", "/home/maria");
        EXPECT_EQ(ProtecaoSenhas::ArquivoChavePadrao(),
                  fs::path("/home/maria/.config/tracora/chave"));
    }
}

}  // namespace
}  // namespace tracora
