/*
 * Turns an e-mail into the bytes that go over SMTP and hands them out piece by piece. The
 * FonteMensagem constructor checks the message, parses the recipients, opens the attachment and
 * prepares the headers and the text part; only the attachment's content is read and encoded while
 * the transfer runs. Ler copies from buffer_ and calls Recarregar when it is used up, which moves
 * etapa_ from Inicio, through Anexo when there is an attachment, and Fim to Terminado. The total
 * in tamanho_ is fixed before the first byte goes out, so the encoders and TamanhoBase64 must
 * agree exactly. The prepared text is moved out as it is consumed, so one object serves one pass.
 */
#include "mail/mensagem_email.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <stdexcept>

#include "common/sessao_curl.h"
#include "common/texto.h"

namespace tracora {

namespace fs = std::filesystem;

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::size_t kLinhaQp = 76;       // characters of an encoded line, soft "=" included
constexpr std::size_t kBytesLinha64 = 57;  // 57 bytes make one base64 line of 76 characters

bool QuebraLinha(char c) {
    return c == '\r' || c == '\n';
}

// Returns two hexadecimal digits per byte, so 16 bytes give 32 characters. Hexadecimal digits need
// no escaping in a Message-ID or in a quoted boundary, the two places that use it.
std::string Aleatorio(std::size_t bytes) {
    std::random_device fonte;
    std::string saida;
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned v = fonte() & 0xFF;
        saida += kHex[v >> 4];
        saida += kHex[v & 15];
    }
    return saida;
}

// Refuses the characters that would end or split the address where it is written raw, in the From
// header and in the SMTP envelope: blanks, control characters (CR and LF among them) and angle
// brackets. It does not ask for an "@", so DominioMensagem copes with a sender that has none.
bool EnderecoValido(std::string_view e) {
    if (e.empty()) return false;
    for (const char c : e) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 32 || b == 127 || c == '<' || c == '>') return false;
    }
    return true;
}

// atext of RFC 5322: the characters of an unquoted word.
bool Atext(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// A word of a display name: atext, the dots of names such as "J. Silva", and the Windows-1252
// letters brokers type.
bool LetraNome(char c) {
    return Atext(c) || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

bool Controle(char c) {
    // Where char is signed, a Windows-1252 letter such as 0xE7 is negative and would pass for a
    // value below 32; the cast keeps it out of the control range.
    const auto b = static_cast<unsigned char>(c);
    return (b < 32 && c != '\t') || b == 127;
}

// Reads one mailbox from left to right; each step leaves the position after what it took.
class LeitorCaixa {
  public:
    explicit LeitorCaixa(std::string_view texto) : s_(texto) {}

    bool Fim() const { return p_ >= s_.size(); }
    // No bounds check here: test Fim first. The same holds for LerAspas, which skips one character
    // on the assumption that it is the opening quote.
    char Atual() const { return s_[p_]; }
    std::size_t Posicao() const { return p_; }
    std::string_view Desde(std::size_t inicio) const { return s_.substr(inicio, p_ - inicio); }
    void Avancar() { ++p_; }
    template <typename Predicado>
    void PularEnquanto(Predicado p) {
        while (!Fim() && p(Atual())) ++p_;
    }

    // Blanks and comments, nested and with backslash escapes; false for a comment left open.
    bool PularCfws() {
        while (!Fim()) {
            if (Atual() == ' ' || Atual() == '\t') {
                ++p_;
                continue;
            }
            if (Atual() != '(') return true;
            int nivel = 0;
            // The first turn consumes the "(" that brought us here and raises nivel to 1, so the
            // test has to come at the end. For "(a(b)c)" nivel goes 1, 2, 1, 0 and the loop stops
            // just after the last parenthesis.
            do {
                char c = s_[p_++];
                if (c == '\\') {
                    if (Fim()) return false;
                    c = s_[p_++];
                } else if (c == '(') {
                    ++nivel;
                } else if (c == ')') {
                    --nivel;
                }
                // Also applies to a character taken after a backslash, so an escape cannot carry a
                // line break through a comment.
                if (Controle(c)) return false;
            } while (nivel > 0 && !Fim());
            if (nivel > 0) return false;
        }
        return true;
    }

    // A quoted string, from its opening quote: its content with the escapes undone.
    std::optional<std::string> LerAspas() {
        std::string conteudo;
        ++p_;
        while (!Fim()) {
            char c = s_[p_++];
            if (c == '"') return conteudo;
            if (c == '\\') {
                if (Fim()) break;
                c = s_[p_++];
            }
            if (Controle(c)) break;
            conteudo += c;
        }
        return std::nullopt;
    }

    // The bare address with the blanks and comments around it: a local part (dot-atom or quoted
    // string), "@", and a domain (dot-atom or a literal in square brackets), ASCII only. The
    // address comes back as written, without the blanks and comments.
    std::optional<std::string> LerEndereco() {
        // Blanks and comments are taken only here and after the domain. One before or after the
        // "@" stops the scan of that half and the address is refused.
        if (!PularCfws() || Fim()) return std::nullopt;
        const std::size_t inicio = p_;
        if (Atual() == '"') {
            // The unescaped content is dropped: LerAspas serves here to validate and to move past
            // the closing quote. The address is cut from the source text by position, so the
            // quotes and backslashes reach the server as typed.
            if (!LerAspas()) return std::nullopt;
        } else {
            PularEnquanto([](char c) { return Atext(c) || c == '.'; });
        }
        const std::string_view local = Desde(inicio);
        if (local.empty() || Fim() || Atual() != '@') return std::nullopt;
        ++p_;
        const std::size_t inicioDominio = p_;
        if (!Fim() && Atual() == '[') {
            ++p_;
            PularEnquanto(
                [](char c) { return c > 32 && c < 127 && c != '[' && c != ']' && c != '\\'; });
            if (Fim() || Atual() != ']') return std::nullopt;
            ++p_;
        } else {
            PularEnquanto([](char c) { return Atext(c) || c == '.'; });
            const std::string_view dominio = Desde(inicioDominio);
            // The scan accepts dots anywhere, so empty labels are refused here: a dot at either
            // end, or two in a row.
            if (dominio.empty() || dominio.front() == '.' || dominio.back() == '.' ||
                dominio.find("..") != std::string_view::npos)
                return std::nullopt;
        }
        std::string endereco(Desde(inicio));
        // Only a quoted local part can still hold such bytes, since LerAspas lets them through;
        // Atext and the bracket scan already stop at them.
        for (const char c : endereco)
            if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        // What follows is left to the caller, which expects ">" after an address in angle brackets
        // and the end of the text after a bare one.
        if (!PularCfws()) return std::nullopt;
        return endereco;
    }

  private:
    std::string_view s_;
    std::size_t p_ = 0;
};

// Printable ASCII only: a header value that may go as it is.
bool AsciiVisivel(std::string_view s) {
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b > 126) return false;
    }
    return true;
}

// The domain of the sender's address for the Message-ID, when it is a plain host name.
std::string DominioMensagem(std::string_view remetente) {
    const auto arroba = remetente.rfind('@');
    // A sender with no "@" gives an empty domain, which fails the test below and takes the fixed
    // fallback. So does a domain in square brackets, because the brackets are not in the accepted
    // set.
    std::string_view dominio = arroba == std::string_view::npos ? "" : remetente.substr(arroba + 1);
    bool valido = !dominio.empty();
    for (const char c : dominio)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.'))
            valido = false;
    return valido ? std::string(dominio) : "tracora.localdomain";
}

// A mailbox in a header: the bare address, or the name quoted (or as encoded words when it is not
// ASCII) before the address in angle brackets.
std::string CaixaCabecalho(std::string_view nome, std::string_view endereco) {
    if (nome.empty()) return std::string(endereco);
    std::string saida;
    if (AsciiVisivel(nome)) {
        saida = "\"";
        for (const char c : nome) {
            // Inside a quoted string a bare quote would end the name early and a bare backslash
            // would swallow the next character. LerAspas undoes the same escapes when it reads a
            // name.
            if (c == '"' || c == '\\') saida += '\\';
            saida += c;
        }
        saida += "\"";
    } else {
        saida = CodificarPalavras(nome);
    }
    return saida + " <" + std::string(endereco) + ">";
}

// Writes the top headers without the blank line that ends them; the constructor adds it. The
// values are placed as they come, so the line breaks must have been refused by VerificarMensagem
// before this runs. With an attachment, quotedPrintable is false, because the encoding is then
// declared by each part and not by the whole.
std::string Cabecalhos(const MensagemEmail& m, const std::vector<CaixaPostal>& para,
                       std::string_view tipoConteudo, bool quotedPrintable) {
    std::string h;
    h += "Date: " + DataEmail(m.data) + "\r\n";
    h += "From: " + CaixaCabecalho(m.nomeRemetente, m.remetente) + "\r\n";
    h += "To: ";
    // Each recipient after the first starts a folded line; the blank after CR LF marks it as a
    // continuation of To: and keeps a long list from becoming one huge line.
    for (std::size_t i = 0; i < para.size(); ++i)
        h += (i ? ",\r\n " : "") + CaixaCabecalho(para[i].nome, para[i].endereco);
    h += "\r\n";
    // Plain ASCII goes as typed while it fits a header line; anything else as encoded words.
    if (AsciiVisivel(m.assunto) && m.assunto.size() <= 900)
        h += "Subject: " + m.assunto + "\r\n";
    else
        h += "Subject: " + CodificarPalavras(m.assunto) + "\r\n";
    h += "Message-ID: <" + Aleatorio(16) + "@" + DominioMensagem(m.remetente) + ">\r\n";
    h += "MIME-Version: 1.0\r\n";
    h += "Content-Type: " + std::string(tipoConteudo) + "\r\n";
    if (quotedPrintable) h += "Content-Transfer-Encoding: quoted-printable\r\n";
    return h;
}

// The attachment's name in a header parameter: quoted when plain, RFC 2231 form otherwise.
std::string ParametroNome(std::string_view parametro, std::string_view nome) {
    bool simples = !nome.empty() && AsciiVisivel(nome);
    for (const char c : nome)
        if (c == '"' || c == '\\') simples = false;
    if (simples) return std::string(parametro) + "=\"" + std::string(nome) + "\"";
    // The two quotes enclose an empty language tag. A name such as "ação.pdf" becomes
    // a%E7%E3o.pdf. VerificarMensagem does not look at the attachment's name, so this form is also
    // what keeps a line break in it from splitting the header: it goes out as %0D%0A.
    std::string saida = std::string(parametro) + "*=windows-1252''";
    for (const char c : nome) {
        const auto b = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-' || c == '_') {
            saida += c;
        } else {
            saida += '%';
            saida += kHex[b >> 4];
            saida += kHex[b & 15];
        }
    }
    return saida;
}

// Every line ends in CR LF, the last included. Padding may appear only at the end of the
// attachment, so a caller that encodes in blocks must pass a multiple of 57 bytes in each block
// but the last; otherwise "=" would land in the middle of the data.
std::string Base64(const unsigned char* dados, std::size_t n) {
    static constexpr char kAlfabeto[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string saida;
    saida.reserve((n + 2) / 3 * 4 + n / kBytesLinha64 * 2 + 2);
    for (std::size_t linha = 0; linha < n; linha += kBytesLinha64) {
        const std::size_t fim = std::min(n, linha + kBytesLinha64);
        for (std::size_t i = linha; i < fim; i += 3) {
            const unsigned v = (dados[i] << 16) | ((i + 1 < fim ? dados[i + 1] : 0) << 8) |
                               (i + 2 < fim ? dados[i + 2] : 0);
            saida += kAlfabeto[(v >> 18) & 63];
            saida += kAlfabeto[(v >> 12) & 63];
            // A full line holds 19 whole groups of three, so only the last line can lack bytes. A
            // single byte 0x4D gives "TQ==": two characters carry its bits and two are padding.
            saida += i + 1 < fim ? kAlfabeto[(v >> 6) & 63] : '=';
            saida += i + 2 < fim ? kAlfabeto[v & 63] : '=';
        }
        saida += "\r\n";
    }
    return saida;
}

// Must match what Recarregar produces from Base64 to the byte, since the size is announced before
// the attachment is read. For 58 bytes: 20 groups make 80 characters, and two lines add 4, so 84;
// the encoder writes 76 + 2 and then 4 + 2.
std::uint64_t TamanhoBase64(std::uint64_t n) {
    if (n == 0) return 2;  // an empty line, so that the closing delimiter keeps its CR LF
    const std::uint64_t linhas = (n + kBytesLinha64 - 1) / kBytesLinha64;
    return (n + 2) / 3 * 4 + linhas * 2;
}

}  // namespace

// Splits at commas and semicolons that are outside quotes, comments and angle brackets. It does
// not judge the pieces, which is the work of LerCaixaPostal, and it drops empty ones, so ";;"
// yields no entry.
std::vector<std::string> SepararEnderecos(std::string_view lista) {
    std::vector<std::string> enderecos;
    std::size_t inicio = 0;
    auto separar = [&](std::size_t fim) {
        const std::string_view parte = Aparar(lista.substr(inicio, fim - inicio));
        if (!parte.empty()) enderecos.emplace_back(parte);
        // After a separator in the last position this equals lista.size(), which substr still
        // accepts, and the final call then sees an empty piece.
        inicio = fim + 1;
    };
    // A quote, comment or angle bracket left open runs to the end: that mailbox is then refused
    // whole rather than cut in pieces that might each look like an address.
    bool aspas = false, angulo = false;
    int comentario = 0;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        const char c = lista[i];
        if ((aspas || comentario > 0) && c == '\\') {
            // Skips the escaped character, so that \" does not close the quotes and \) does not
            // close the comment.
            ++i;
        } else if (aspas) {
            aspas = c != '"';
        } else if (comentario > 0) {
            comentario += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (c == '"') {
            aspas = true;
        } else if (c == '(') {
            comentario = 1;
        } else if (c == '<') {
            angulo = true;
        } else if (c == '>') {
            angulo = false;
        } else if ((c == ',' || c == ';') && !angulo) {
            separar(i);
        }
    }
    separar(lista.size());
    return enderecos;
}

std::optional<CaixaPostal> LerCaixaPostal(std::string_view texto) {
    // A display name and an address in angle brackets...
    LeitorCaixa leitor(texto);
    std::string nome;
    if (!leitor.PularCfws()) return std::nullopt;
    // Collects the words of a possible display name. Each turn consumes at least one character,
    // either the opening quote or a letter that LetraNome accepts, so the loop always ends.
    while (!leitor.Fim() && (leitor.Atual() == '"' || LetraNome(leitor.Atual()))) {
        std::string palavra;
        if (leitor.Atual() == '"') {
            auto conteudo = leitor.LerAspas();
            if (!conteudo) return std::nullopt;
            palavra = std::move(*conteudo);
        } else {
            const std::size_t inicio = leitor.Posicao();
            leitor.PularEnquanto(LetraNome);
            palavra = leitor.Desde(inicio);
        }
        // Words are joined by one space whatever stood between them, so extra blanks and comments
        // do not reach the name.
        if (!palavra.empty()) nome += (nome.empty() ? "" : " ") + palavra;
        if (!leitor.PularCfws()) return std::nullopt;
    }
    if (!leitor.Fim() && leitor.Atual() == '<') {
        leitor.Avancar();
        auto endereco = leitor.LerEndereco();
        if (!endereco || leitor.Fim() || leitor.Atual() != '>') return std::nullopt;
        leitor.Avancar();
        // Only blanks and comments may follow the closing bracket. Any other text refuses the
        // mailbox, which catches two addresses typed without a separator.
        if (!leitor.PularCfws() || !leitor.Fim()) return std::nullopt;
        return CaixaPostal{std::move(nome), std::move(*endereco)};
    }
    // ... or a bare address, read afresh: the words above may have been its local part.
    LeitorCaixa simples(texto);
    auto endereco = simples.LerEndereco();
    if (!endereco || !simples.Fim()) return std::nullopt;
    return CaixaPostal{std::string(), std::move(*endereco)};
}

// Reports the first problem found, and the constructor relies on it having passed. Recipients need
// no separate test for line breaks, because LerCaixaPostal refuses control characters wherever
// they appear.
Esperado<> VerificarMensagem(const MensagemEmail& m) {
    auto temQuebra = [](std::string_view s) {
        return s.find_first_of("\r\n") != std::string_view::npos;
    };
    if (temQuebra(m.assunto)) return Falha{std::string("O assunto contém quebra de linha"_cp)};
    if (temQuebra(m.nomeRemetente))
        return Falha{std::string("O nome do remetente contém quebra de linha"_cp)};
    if (!EnderecoValido(m.remetente))
        return Falha{std::string("Endereço do remetente inválido: "_cp) +
                     Aspas(TextoLegivel(m.remetente))};
    if (m.destinatarios.empty()) return Falha{std::string("Nenhum destinatário informado"_cp)};
    for (const auto& d : m.destinatarios)
        if (!LerCaixaPostal(d))
            return Falha{std::string("Endereço do destinatário inválido: "_cp) +
                         Aspas(TextoLegivel(d))};
    return {};
}

// Encodes the body so that it survives mail servers: short lines, ASCII only, no blank at the end
// of a line. CR LF pairs stay as real line breaks; a CR or LF on its own is data and becomes =0D
// or =0A. The result always ends in CR LF.
std::string CodificarQuotedPrintable(std::string_view bytes) {
    std::string saida;
    saida.reserve(bytes.size() * 11 / 10 + 8);
    std::size_t coluna = 0;
    auto emitir = [&](std::string_view pedaco) {
        // Room for the pedaco and a soft "=" on this line.
        if (coluna + pedaco.size() > kLinhaQp - 1) {
            saida += "=\r\n";
            coluna = 0;
        }
        saida += pedaco;
        coluna += pedaco.size();
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            saida += "\r\n";
            coluna = 0;
            ++i;
            continue;
        }
        // A blank stays literal only when a visible character follows it on the line.
        const bool fimDeLinha = i + 1 == bytes.size() || QuebraLinha(bytes[i + 1]);
        const bool literal =
            (b >= 33 && b <= 126 && c != '=') || ((c == ' ' || c == '\t') && !fimDeLinha);
        if (literal) {
            emitir(std::string_view(&c, 1));
        } else {
            const char codigo[3] = {'=', kHex[b >> 4], kHex[b & 15]};
            emitir(std::string_view(codigo, 3));
        }
    }
    // Text that does not end in a line break gets a soft one. It closes the line for the transport
    // and disappears on decoding, so the reader sees no added line. An empty body takes the same
    // path.
    if (coluna != 0 || saida.empty()) saida += "=\r\n";
    return saida;
}

// Writes header text as one or more Q-encoded words: "São 1" becomes =?windows-1252?Q?S=E3o_1?=.
// Characters with a meaning inside the word, such as "=", "?" and "_", fall to the hexadecimal
// form.
std::string CodificarPalavras(std::string_view texto) {
    constexpr std::string_view kAbre = "=?windows-1252?Q?";
    constexpr std::size_t kCarga = 75 - 17 - 2;  // an encoded word is at most 75 characters
    std::string saida, palavra;
    auto fechar = [&] {
        // Readers drop the white space between two adjacent encoded words, so this fold adds
        // nothing to the text. Real spaces survive because they travel inside the words as "_".
        if (!saida.empty()) saida += "\r\n ";
        saida += std::string(kAbre) + palavra + "?=";
        palavra.clear();
    };
    for (const char c : texto) {
        const auto b = static_cast<unsigned char>(c);
        std::string pedaco;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '!' || c == '*' || c == '+' || c == '-' || c == '/') {
            pedaco = c;
        } else if (c == ' ') {
            pedaco = "_";
        } else {
            pedaco = {'=', kHex[b >> 4], kHex[b & 15]};
        }
        // The payload limit is 56 characters, which holds 18 escapes of three and leaves 2 spare.
        // Testing before appending keeps an escape in one word; each character is a single byte,
        // so no letter is split either.
        if (palavra.size() + pedaco.size() > kCarga) fechar();
        palavra += pedaco;
    }
    // An empty text still gives one empty word, so the caller always has a value to write.
    if (!palavra.empty() || saida.empty()) fechar();
    return saida;
}

std::string DataEmail(const Momento& momento) {
    static constexpr const char* kDias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMeses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto amd = momento.data.Amd();
    std::tm tm{};
    tm.tm_year = static_cast<int>(amd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(amd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(amd.day()));
    tm.tm_hour = momento.hora;
    tm.tm_min = momento.minuto;
    tm.tm_sec = momento.segundo;
    // A negative value lets mktime decide whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    // The zone's offset at that moment, from the system's time-zone rules.
    long deslocamento = 0;
    // mktime rewrites the structure it receives, so it works on a copy. If it fails, the offset
    // stays at zero and the date is written with +0000.
    std::tm copia = tm;
    const std::time_t t = std::mktime(&copia);
    if (t != static_cast<std::time_t>(-1)) deslocamento = MinutosLesteUtc(t);
    // The weekday comes from the calendar date itself and not from mktime, so it is right even
    // when the conversion fails. c_encoding counts from Sunday as 0, the order of kDias.
    const std::chrono::weekday semana{std::chrono::sys_days(amd)};
    char texto[64];
    // The sign is written apart from the absolute value, which is then split into hours and
    // minutes: -180 gives -0300 and 330 gives +0530. Dividing the signed number would lose the
    // sign of an offset shorter than an hour.
    std::snprintf(texto, sizeof texto, "%s, %02u %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDias[semana.c_encoding()], static_cast<unsigned>(amd.day()), kMeses[tm.tm_mon],
                  static_cast<int>(amd.year()), momento.hora, momento.minuto, momento.segundo,
                  deslocamento < 0 ? '-' : '+', std::labs(deslocamento) / 60,
                  std::labs(deslocamento) % 60);
    return texto;
}

FonteMensagem::FonteMensagem(const MensagemEmail& m) {
    if (const Esperado<> valida = VerificarMensagem(m); !valida)
        throw std::runtime_error(valida.Motivo());
    std::vector<CaixaPostal> para;
    for (const auto& d : m.destinatarios) {
        // Dereferenced without a test because VerificarMensagem has just parsed the same text with
        // success. The full mailbox goes to the To: header and the bare address to the envelope.
        para.push_back(*LerCaixaPostal(d));
        envelope_.push_back(para.back().endereco);
    }
    const std::string texto = CodificarQuotedPrintable(m.corpo);
    constexpr std::string_view kTipoTexto = "text/plain; charset=windows-1252";
    if (!m.anexo) {
        inicio_ = Cabecalhos(m, para, kTipoTexto, true) + "\r\n" + texto;
    } else {
        // "=_" cannot occur in quoted-printable or base64 text, so the boundary cannot either.
        const std::string limite = "=_Tracora_" + Aleatorio(12);
        std::error_code ec;
        // The size is taken once and becomes part of the announced total; Recarregar later holds
        // the file to it. If this fails, the file is not opened, and the test of Aberto below
        // reports both failures alike.
        tamanhoAnexo_ = fs::file_size(m.anexo->arquivo, ec);
        if (!ec) anexo_ = plataforma::Abrir(m.anexo->arquivo, plataforma::Modo::Leitura, ec);
        if (!anexo_.Aberto())
            throw std::runtime_error(std::string("Não foi possível abrir o anexo "_cp) +
                                     Aspas(TextoCaminho(m.anexo->arquivo)));
        const std::string nome =
            m.anexo->nome.empty() ? TextoCaminho(m.anexo->arquivo.filename()) : m.anexo->nome;
        // The CR LF before each "--" belongs to the delimiter and not to the part above it. That
        // is why the text, which already ends in CR LF, is followed by another: without it the
        // delimiter would take the text's own last line break.
        inicio_ = Cabecalhos(m, para, "multipart/mixed; boundary=\"" + limite + "\"", false) +
                  "\r\n" + "This is a multi-part message in MIME format.\r\n" + "\r\n--" + limite +
                  "\r\n" + "Content-Type: " + std::string(kTipoTexto) + "\r\n" +
                  "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + texto + "\r\n--" +
                  limite + "\r\n" + "Content-Type: application/octet-stream; " +
                  ParametroNome("name", nome) + "\r\n" + "Content-Transfer-Encoding: base64\r\n" +
                  "Content-Disposition: attachment; " + ParametroNome("filename", nome) +
                  "\r\n\r\n";
        fim_ = "--" + limite + "--\r\n";
    }
    // Has to be computed here, while inicio_ and fim_ are whole, since Recarregar moves them out.
    tamanho_ = inicio_.size() + (anexo_.Aberto() ? TamanhoBase64(tamanhoAnexo_) : 0) + fim_.size();
}

FonteMensagem::~FonteMensagem() = default;

// Called by Ler only when buffer_ is used up. It may leave the buffer empty, as in Fim without an
// attachment, but each call moves the reading forward or throws, so the loop in Ler cannot stall.
void FonteMensagem::Recarregar() {
    buffer_.clear();
    posicao_ = 0;
    switch (etapa_) {
        case Etapa::Inicio:
            buffer_ = std::move(inicio_);
            etapa_ = anexo_.Aberto() ? Etapa::Anexo : Etapa::Fim;
            return;
        case Etapa::Anexo: {
            // 64 lines of 57 bytes, 3648 in all, encode to 4992 characters. Being a multiple of 57
            // keeps the lines full and the padding out of the middle from one block to the next.
            std::array<unsigned char, kBytesLinha64 * 64> bloco;
            std::error_code erro;
            const std::size_t n = plataforma::LerTudo(anexo_, bloco.data(), bloco.size(), erro);
            if (erro) throw std::runtime_error(std::string("Erro ao ler o anexo"_cp));
            lidoAnexo_ += n;
            // A file that grew or shrank would make the body differ from the size announced, so
            // the transfer is ended instead. The exception leaves through Ler, and the read
            // callback turns it into an abort with this reason.
            if (lidoAnexo_ > tamanhoAnexo_ || (n < bloco.size() && lidoAnexo_ != tamanhoAnexo_))
                throw std::runtime_error(
                    std::string("O anexo mudou de tamanho durante o envio"_cp));
            // A short read marks the end of the file. An attachment of exactly 3648 bytes fills
            // the first block and stays in this stage; the next read brings 0 bytes, the size
            // matches, and an empty buffer leads on to Fim.
            if (n < bloco.size()) etapa_ = Etapa::Fim;
            buffer_ = Base64(bloco.data(), n);
            // Base64 of nothing is an empty string, but TamanhoBase64 counted 2 bytes for an empty
            // attachment, and the closing delimiter must start on its own line.
            if (tamanhoAnexo_ == 0) buffer_ = "\r\n";
            return;
        }
        case Etapa::Fim:
            buffer_ = std::move(fim_);
            etapa_ = Etapa::Terminado;
            return;
        case Etapa::Terminado:
            return;
    }
}

// Fills destino as far as it can, across as many refills as needed. For a maximo above zero, 0
// comes back only once the whole message was delivered, which libcurl takes as the end of the
// upload.
std::size_t FonteMensagem::Ler(char* destino, std::size_t maximo) {
    std::size_t copiados = 0;
    while (copiados < maximo) {
        if (posicao_ == buffer_.size()) {
            if (etapa_ == Etapa::Terminado) break;
            Recarregar();
            continue;
        }
        const std::size_t n = std::min(maximo - copiados, buffer_.size() - posicao_);
        buffer_.copy(destino + copiados, n, posicao_);
        posicao_ += n;
        copiados += n;
    }
    return copiados;
}

}  // namespace tracora
