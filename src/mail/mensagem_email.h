// An e-mail message as the bytes that go to the SMTP server: MIME headers and parts.
//
// The text is Windows-1252 and is sent quoted-printable, so that every byte of it (bare CR and
// LF included) reaches the reader as it was. Header values outside plain ASCII become RFC 2047
// encoded words. An attachment is read from its file while the message is sent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendario.h"
#include "common/esperado.h"
#include "platform/arquivos.h"

namespace tracora {

struct AnexoEmail {
    std::filesystem::path arquivo;
    std::string nome;  // file name shown to the reader (Windows-1252); empty: the file's own name
};

struct MensagemEmail {
    std::string remetente;      // sender address
    std::string nomeRemetente;  // sender's display name; may be empty
    // Mailboxes as an address list writes them: "a@x.com", "Nome <a@x.com>", "\"Silva, J.\" <j@x>".
    std::vector<std::string> destinatarios;
    std::string assunto;
    std::string corpo;  // Windows-1252 text, kept byte for byte
    Momento data;       // the Date header, local time
    std::optional<AnexoEmail> anexo;
};

// The mailboxes of an address list such as "Cliente <a@x.com>, \"Silva, J.\" <j@y.com>;c@z.com",
// each trimmed, empty ones dropped. Commas and semicolons separate them, except inside a quoted
// name, a comment or an angle address.
std::vector<std::string> SepararEnderecos(std::string_view lista);

// One mailbox read as RFC 5322 writes it: a bare address, or a display name (words and quoted
// strings, Windows-1252 letters allowed) before an address in angle brackets; comments and blanks
// around the parts are ignored.
struct CaixaPostal {
    std::string nome;      // the display name, its words joined by one blank, quotes undone
    std::string endereco;  // the bare address, for the envelope
};
// Empty when the text is no mailbox: no "@", a second address, unbalanced quotes or brackets,
// a line break or control character, a letter outside ASCII in the address.
std::optional<CaixaPostal> LerCaixaPostal(std::string_view texto);

// Why the message cannot go out as it is: a line break in a header value, a sender address with
// blanks, control characters or angle brackets, a recipient that is no mailbox, no recipient.
Esperado<> VerificarMensagem(const MensagemEmail& mensagem);

// Quoted-printable (RFC 2045): CR LF pairs stay line breaks, every other byte that is not plain
// printable ASCII is written =XX, lines are kept under 77 characters. The result always ends
// with CR LF; a soft break ("=" CR LF) when the text itself does not end with CR LF.
std::string CodificarQuotedPrintable(std::string_view bytes);

// A header value in RFC 2047 encoded words (windows-1252, Q), folded between the words.
std::string CodificarPalavras(std::string_view texto);

// The Date header's value for a moment of the local clock: "Sun, 10 Mar 2024 14:05:09 -0300".
std::string DataEmail(const Momento& momento);

// The message's bytes, produced piece by piece; the size is known before the first byte.
class FonteMensagem {
  public:
    // Throws std::runtime_error with the reason when the message has a problem or the attachment
    // cannot be opened.
    explicit FonteMensagem(const MensagemEmail& mensagem);
    ~FonteMensagem();
    FonteMensagem(const FonteMensagem&) = delete;
    FonteMensagem& operator=(const FonteMensagem&) = delete;

    std::uint64_t Tamanho() const { return tamanho_; }
    // The recipients' bare addresses, in order: the envelope (RCPT TO).
    const std::vector<std::string>& Envelope() const { return envelope_; }
    // Copies up to `maximo` bytes into `destino`; 0 at the end. Throws std::runtime_error when
    // the attachment cannot be read or changed its size while being sent.
    std::size_t Ler(char* destino, std::size_t maximo);

  private:
    enum class Etapa { Inicio, Anexo, Fim, Terminado };
    void Recarregar();

    std::vector<std::string> envelope_;
    std::string inicio_;  // headers, the text part and the attachment's part headers
    std::string fim_;     // the closing delimiter
    plataforma::Arquivo anexo_;
    std::uint64_t tamanhoAnexo_ = 0, lidoAnexo_ = 0;
    std::uint64_t tamanho_ = 0;
    Etapa etapa_ = Etapa::Inicio;
    std::string buffer_;
    std::size_t posicao_ = 0;
};

}  // namespace tracora
