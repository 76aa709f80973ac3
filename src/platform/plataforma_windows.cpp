// The platform layer on Windows. Paths cross into the system as wide strings; names the system
// gives back (user, computer) come out as Windows-1252 text, like the rest of the program's texts.
#include <windows.h>
// After windows.h, which they rely on.
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <wincrypt.h>
#include <wininet.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "common/texto.h"
#include "platform/interno.h"
#include "platform/plataforma.h"

namespace tracora::plataforma {

namespace fs = std::filesystem;

// The HANDLE behind an Arquivo.
struct Sistema {
    static HANDLE Handle(const Arquivo& arquivo) {
        return reinterpret_cast<HANDLE>(arquivo.sistema_);
    }
    static Arquivo De(HANDLE handle) {
        Arquivo arquivo;
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr)
            arquivo.sistema_ = reinterpret_cast<std::intptr_t>(handle);
        return arquivo;
    }
};

namespace {

HANDLE Handle(const Arquivo& arquivo) {
    return Sistema::Handle(arquivo);
}

// The system's error as the callers compare it: the common cases as std::errc values, the rest as
// the system's own code.
std::error_code ErroDoSistema(DWORD codigo) {
    using std::errc;
    switch (codigo) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return std::make_error_code(errc::no_such_file_or_directory);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(errc::file_exists);
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(errc::permission_denied);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::make_error_code(errc::device_or_resource_busy);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(errc::no_space_on_device);
        case ERROR_FILE_TOO_LARGE:
            return std::make_error_code(errc::file_too_large);
        case ERROR_DIRECTORY:
            return std::make_error_code(errc::not_a_directory);
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(errc::invalid_argument);
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::make_error_code(errc::not_enough_memory);
        default:
            return {static_cast<int>(codigo), std::system_category()};
    }
}

std::error_code ErroAtual() {
    return ErroDoSistema(::GetLastError());
}

// Wide text from the system as Windows-1252; a character outside it becomes "?".
std::string ParaCp1252(std::wstring_view texto) {
    if (texto.empty()) return {};
    const int tamanho = static_cast<int>(texto.size());
    const int n =
        ::WideCharToMultiByte(1252, 0, texto.data(), tamanho, nullptr, 0, nullptr, nullptr);
    std::string saida(static_cast<std::size_t>(std::max(n, 0)), '\0');
    if (n > 0) ::WideCharToMultiByte(1252, 0, texto.data(), tamanho, saida.data(), n, "?", nullptr);
    return saida;
}

// The system's own wording of an error, as Windows-1252.
std::string MensagemSistema(DWORD codigo) {
    wchar_t* texto = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    std::wstring mensagem = n > 0 && texto ? std::wstring(texto, n) : std::wstring();
    if (texto) ::LocalFree(texto);
    while (!mensagem.empty() && (mensagem.back() == L'\n' || mensagem.back() == L'\r' ||
                                 mensagem.back() == L'.' || mensagem.back() == L' '))
        mensagem.pop_back();
    if (mensagem.empty()) return "erro " + std::to_string(codigo);
    return ParaCp1252(mensagem);
}

[[noreturn]] void Falhar(std::error_code erro, const fs::path& caminho) {
    throw std::system_error(erro, caminho.string());
}

// Opens what the path names, following links, only to ask about it: folders included.
Arquivo AbrirParaConsulta(const fs::path& caminho) {
    return Sistema::De(::CreateFileW(caminho.c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Renames `de` over `para` in one step of the file system. A reader or a virus scanner holding
// `para` for a moment makes the rename fail with a sharing error: it is tried again for about a
// second before the error is given.
DWORD Renomear(const fs::path& de, const fs::path& para, DWORD flags) {
    for (int tentativa = 0;; ++tentativa) {
        if (::MoveFileExW(de.c_str(), para.c_str(), flags)) return ERROR_SUCCESS;
        const DWORD erro = ::GetLastError();
        if ((erro != ERROR_ACCESS_DENIED && erro != ERROR_SHARING_VIOLATION) || tentativa == 20)
            return erro;
        ::Sleep(50);
    }
}

// A known folder of the user's (FOLDERID_RoamingAppData and the like); empty when unknown.
fs::path PastaConhecida(const KNOWNFOLDERID& id) {
    wchar_t* caminho = nullptr;
    fs::path pasta;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &caminho)) && caminho)
        pasta = caminho;
    ::CoTaskMemFree(caminho);
    return pasta;
}

}  // namespace

unsigned long interno::IdProcesso() {
    return ::GetCurrentProcessId();
}

// ---- Open files

std::error_code interno::FecharSistema(std::intptr_t sistema) {
    return ::CloseHandle(reinterpret_cast<HANDLE>(sistema)) ? std::error_code() : ErroAtual();
}

// The mapping object may be closed at once: the view keeps the file mapped. While mapped, Windows
// refuses to shorten the file.
Mapa Mapear(const Arquivo& arquivo, std::size_t tamanho, std::error_code& erro) {
    erro.clear();
    if (tamanho == 0) return {};
    HANDLE objeto =
        ::CreateFileMappingW(Sistema::Handle(arquivo), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!objeto) {
        erro = ErroAtual();
        return {};
    }
    const void* dados = ::MapViewOfFile(objeto, FILE_MAP_READ, 0, 0, tamanho);
    if (!dados) erro = ErroAtual();
    ::CloseHandle(objeto);
    if (!dados) return {};
    return Mapa(static_cast<const char*>(dados), tamanho);
}

void interno::DesfazerMapa(const char* dados, std::size_t) {
    ::UnmapViewOfFile(dados);
}

Arquivo Abrir(const fs::path& caminho, Modo modo, std::error_code& erro) {
    DWORD acesso = 0, criacao = 0;
    switch (modo) {
        case Modo::Leitura:
            acesso = GENERIC_READ;
            criacao = OPEN_EXISTING;
            break;
        case Modo::Gravacao:
            acesso = GENERIC_WRITE;
            criacao = CREATE_ALWAYS;
            break;
        case Modo::Acrescimo:
            acesso = FILE_APPEND_DATA | SYNCHRONIZE;
            criacao = OPEN_EXISTING;
            break;
        case Modo::NovoAcrescimo:
            acesso = FILE_APPEND_DATA | SYNCHRONIZE;
            criacao = CREATE_NEW;
            break;
    }
    // Others may go on reading, writing, renaming and deleting, as on POSIX systems: the
    // Aduvix tables stay open in the broker's own program while they are copied. Every mode may
    // ask what the file is (Consultar).
    const HANDLE handle = ::CreateFileW(caminho.c_str(), acesso | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, criacao, FILE_ATTRIBUTE_NORMAL, nullptr);
    erro = handle == INVALID_HANDLE_VALUE ? ErroAtual() : std::error_code();
    return Sistema::De(handle);
}

Informacoes Consultar(const Arquivo& arquivo, std::error_code& erro) {
    BY_HANDLE_FILE_INFORMATION dados{};
    if (!::GetFileInformationByHandle(Handle(arquivo), &dados)) {
        erro = ErroAtual();
        return {};
    }
    erro.clear();
    Informacoes info;
    if (dados.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        info.tipo = Tipo::Pasta;
    else if (::GetFileType(Handle(arquivo)) == FILE_TYPE_DISK)
        info.tipo = Tipo::Comum;
    info.tamanho = (std::uint64_t{dados.nFileSizeHigh} << 32) | dados.nFileSizeLow;
    info.alteracao = (std::uint64_t{dados.ftLastWriteTime.dwHighDateTime} << 32) |
                     dados.ftLastWriteTime.dwLowDateTime;
    return info;
}

Informacoes Consultar(const fs::path& caminho, std::error_code& erro) {
    const Arquivo aberto = AbrirParaConsulta(caminho);
    if (!aberto.Aberto()) {
        erro = ErroAtual();
        return {};
    }
    return Consultar(aberto, erro);
}

std::size_t Ler(const Arquivo& arquivo, void* destino, std::size_t tamanho, std::error_code& erro) {
    constexpr std::size_t kMaximo = std::size_t{1} << 30;
    DWORD lidos = 0;
    if (!::ReadFile(Handle(arquivo), destino, static_cast<DWORD>(std::min(tamanho, kMaximo)),
                    &lidos, nullptr)) {
        const DWORD codigo = ::GetLastError();
        // The end of a pipe is the end of the data, not an error.
        erro = codigo == ERROR_BROKEN_PIPE || codigo == ERROR_HANDLE_EOF ? std::error_code()
                                                                         : ErroDoSistema(codigo);
        return 0;
    }
    erro.clear();
    return lidos;
}

std::size_t LerEm(const Arquivo& arquivo, std::uint64_t posicao, void* destino, std::size_t tamanho,
                  std::error_code& erro) {
    constexpr std::size_t kMaximo = std::size_t{1} << 30;
    erro.clear();
    // A read at a given offset moves a synchronous handle's position: it is put back after.
    LARGE_INTEGER atual{};
    if (!::SetFilePointerEx(Handle(arquivo), LARGE_INTEGER{}, &atual, FILE_CURRENT)) {
        erro = ErroAtual();
        return 0;
    }
    auto* bytes = static_cast<char*>(destino);
    std::size_t lidos = 0;
    while (lidos < tamanho) {
        const std::uint64_t onde = posicao + lidos;
        OVERLAPPED posicionado{};
        posicionado.Offset = static_cast<DWORD>(onde);
        posicionado.OffsetHigh = static_cast<DWORD>(onde >> 32);
        DWORD n = 0;
        if (!::ReadFile(Handle(arquivo), bytes + lidos,
                        static_cast<DWORD>(std::min(tamanho - lidos, kMaximo)), &n, &posicionado)) {
            if (::GetLastError() != ERROR_HANDLE_EOF) erro = ErroAtual();
            break;
        }
        if (n == 0) break;
        lidos += n;
    }
    ::SetFilePointerEx(Handle(arquivo), atual, nullptr, FILE_BEGIN);
    return lidos;
}

std::error_code EscreverTudo(const Arquivo& arquivo, std::string_view bytes) {
    constexpr std::size_t kMaximo = std::size_t{1} << 30;
    while (!bytes.empty()) {
        DWORD escritos = 0;
        if (!::WriteFile(Handle(arquivo), bytes.data(),
                         static_cast<DWORD>(std::min(bytes.size(), kMaximo)), &escritos, nullptr))
            return ErroAtual();
        if (escritos == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(escritos);
    }
    return {};
}

std::uint64_t CopiarNoSistema(const Arquivo&, const Arquivo&, std::uint64_t,
                              std::error_code& erro) {
    // Windows copies whole files by name only (CopyFileEx), not between two open files: the
    // caller copies through its own buffer.
    erro.clear();
    return 0;
}

bool DiscoCheio(const std::error_code& erro) {
    return erro == std::errc::no_space_on_device;
}

// Large pages on Windows need a privilege an ordinary user does not hold: plain blocks.
void* ReservarMemoriaGrande(std::size_t tamanho) {
    return std::malloc(std::max<std::size_t>(tamanho, 1));
}

void* ReservarMemoriaZerada(std::size_t tamanho) {
    return std::calloc(std::max<std::size_t>(tamanho, 1), 1);
}

void LiberarMemoriaZerada(void* bloco, std::size_t) noexcept {
    std::free(bloco);
}

void SincronizarPasta(const fs::path&) {
    // NTFS journals its names: a rename made with MOVEFILE_WRITE_THROUGH is on the disk when the
    // call returns, with nothing to flush on the folder.
}

// ---- Whole files replaced

ArquivoSubstituto::ArquivoSubstituto(fs::path destino, bool duravel)
    : destino_(std::move(destino)), duravel_(duravel) {
    DWORD erro = ERROR_SUCCESS;
    for (int tentativa = 0; !arquivo_.Aberto() && tentativa < 100; ++tentativa) {
        temporario_ = destino_.parent_path() / interno::NomeTemporario(destino_);
        arquivo_ = Sistema::De(::CreateFileW(temporario_.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        erro = ::GetLastError();
        if (!arquivo_.Aberto() && erro != ERROR_FILE_EXISTS && erro != ERROR_ALREADY_EXISTS) break;
    }
    if (!arquivo_.Aberto()) Falhar(ErroDoSistema(erro), destino_);
}

ArquivoSubstituto::~ArquivoSubstituto() {
    if (!concluido_) {
        arquivo_ = Arquivo();
        ::DeleteFileW(temporario_.c_str());
    }
}

void ArquivoSubstituto::Escrever(std::string_view bytes) {
    if (const std::error_code erro = EscreverTudo(arquivo_, bytes)) Falhar(erro, destino_);
}

void ArquivoSubstituto::Concluir() {
    if (duravel_ && !::FlushFileBuffers(Handle(arquivo_))) Falhar(ErroAtual(), destino_);
    if (const std::error_code erro = arquivo_.Fechar()) Falhar(erro, destino_);
    // The new file takes the folder's inherited permissions, which are the old one's unless
    // someone gave the old file its own.
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (duravel_ ? MOVEFILE_WRITE_THROUGH : 0);
    if (const DWORD erro = Renomear(temporario_, destino_, flags); erro != ERROR_SUCCESS)
        Falhar(ErroDoSistema(erro), destino_);
    concluido_ = true;
}

// ---- The user's secret
//
// The key file holds the key protected by DPAPI under the user's Windows login: another user, or
// a copy of the file on another machine, cannot turn it back into the key, and a file put in its
// place by someone else does not unprotect as this user's.

namespace {

constexpr std::size_t kTamanhoMaximoProtegido = 64 * 1024;

// Bound to every protected key, so that a DPAPI blob made by another program is not taken for one.
DATA_BLOB Entropia() {
    static const char kEntropia[] = "Tracora: chave das senhas";
    return {static_cast<DWORD>(sizeof kEntropia - 1),
            reinterpret_cast<BYTE*>(const_cast<char*>(kEntropia))};
}

}  // namespace

LeituraPrivada LerArquivoPrivado(const fs::path& caminho, std::span<unsigned char> bytes) {
    std::error_code erro;
    const Arquivo arquivo = Abrir(caminho, Modo::Leitura, erro);
    if (!arquivo.Aberto()) {
        if (erro == std::errc::no_such_file_or_directory) return {EstadoPrivado::Ausente, {}};
        return {EstadoPrivado::Falhou, erro};
    }
    const Informacoes info = Consultar(arquivo, erro);
    if (erro) return {EstadoPrivado::Falhou, erro};
    if (info.tipo != Tipo::Comum || info.tamanho == 0 || info.tamanho > kTamanhoMaximoProtegido)
        return {EstadoPrivado::Danificado, {}};
    std::string protegido(static_cast<std::size_t>(info.tamanho), '\0');
    protegido.resize(LerTudo(arquivo, protegido.data(), protegido.size(), erro));
    if (erro) return {EstadoPrivado::Falhou, erro};

    DATA_BLOB entrada{static_cast<DWORD>(protegido.size()),
                      reinterpret_cast<BYTE*>(protegido.data())};
    DATA_BLOB entropia = Entropia();
    DATA_BLOB saida{};
    if (!::CryptUnprotectData(&entrada, nullptr, &entropia, nullptr, nullptr,
                              CRYPTPROTECT_UI_FORBIDDEN, &saida))
        return {EstadoPrivado::Danificado, {}};
    const bool certo = saida.cbData == bytes.size();
    if (certo) std::copy_n(saida.pbData, bytes.size(), bytes.data());
    ::SecureZeroMemory(saida.pbData, saida.cbData);
    ::LocalFree(saida.pbData);
    return {certo ? EstadoPrivado::Lido : EstadoPrivado::Danificado, {}};
}

void CriarArquivoPrivado(const fs::path& caminho, std::span<const unsigned char> bytes) {
    DATA_BLOB entrada{static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
    DATA_BLOB entropia = Entropia();
    DATA_BLOB protegido{};
    if (!::CryptProtectData(&entrada, L"Tracora", &entropia, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &protegido))
        Falhar(ErroAtual(), caminho);
    const std::string blob(reinterpret_cast<const char*>(protegido.pbData), protegido.cbData);
    ::LocalFree(protegido.pbData);

    const fs::path pasta = caminho.has_parent_path() ? caminho.parent_path() : fs::path(".");
    std::error_code erro;
    fs::create_directories(pasta, erro);
    if (erro) Falhar(erro, pasta);

    // Written under a temporary name and renamed into place without replacing, so that a reader
    // never sees half of it, and when two writers race, both end up with the one that won.
    const fs::path temporario = pasta / interno::NomeTemporario(caminho);
    {
        Arquivo arquivo = Sistema::De(::CreateFileW(temporario.c_str(), GENERIC_WRITE, 0, nullptr,
                                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!arquivo.Aberto()) Falhar(ErroAtual(), caminho);
        erro = EscreverTudo(arquivo, blob);
        if (!erro && !::FlushFileBuffers(Handle(arquivo))) erro = ErroAtual();
        if (const std::error_code fechamento = arquivo.Fechar(); !erro) erro = fechamento;
    }
    const DWORD renomeado =
        erro ? ERROR_SUCCESS : Renomear(temporario, caminho, MOVEFILE_WRITE_THROUGH);
    ::DeleteFileW(temporario.c_str());
    if (erro) Falhar(erro, caminho);
    if (renomeado != ERROR_SUCCESS && renomeado != ERROR_ALREADY_EXISTS &&
        renomeado != ERROR_FILE_EXISTS)
        Falhar(ErroDoSistema(renomeado), caminho);
}

// ---- The folder lock
//
// A Windows folder cannot be locked itself: the lock is a byte-range lock (LockFileEx) on a small
// hidden file in it, which is never removed, since removing it would race with the next holder.

namespace {
constexpr const wchar_t* kArquivoTrava = L"Tracora.trava";
}

TravaPasta TravaPasta::Tentar(const fs::path& pasta) {
    TravaPasta trava;
    trava.pasta_ = Sistema::De(
        ::CreateFileW((pasta / kArquivoTrava).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr));
    if (!trava.pasta_.Aberto()) {
        trava.estado_ = Estado::SemTrava;
        return trava;
    }
    OVERLAPPED inicio{};
    if (!::LockFileEx(Handle(trava.pasta_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      1, 0, &inicio)) {
        trava.pasta_ = Arquivo();
        trava.estado_ = Estado::Ocupada;
    } else {
        trava.estado_ = Estado::Travada;  // closing the file releases it, as does the process's end
    }
    return trava;
}

// ---- Programs

namespace {

// One argument as the C runtime's parser of the command line gives it back (CommandLineToArgvW's
// rules): quoted when it holds a blank or a quote or is empty; a quote escaped with a backslash;
// backslashes doubled only where a quote follows them.
void AcrescentarArgumento(std::wstring& linha, const std::wstring& argumento) {
    if (!linha.empty()) linha += L' ';
    if (!argumento.empty() && argumento.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        linha += argumento;
        return;
    }
    linha += L'"';
    std::size_t barras = 0;
    for (const wchar_t c : argumento) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        linha.append(c == L'"' ? 2 * barras + 1 : barras, L'\\');
        barras = 0;
        linha += c;
    }
    linha.append(2 * barras, L'\\');
    linha += L'"';
}

// The text as a path gives it back: the same conversion as fs::path::string() took it out.
std::wstring Largo(const std::string& texto) {
    return fs::path(texto).wstring();
}

struct Processo {
    PROCESS_INFORMATION info{};
    ~Processo() {
        if (info.hThread) ::CloseHandle(info.hThread);
        if (info.hProcess) ::CloseHandle(info.hProcess);
    }
};

std::wstring LinhaDeComando(const fs::path& programa, const std::vector<std::string>& argumentos) {
    std::wstring linha;
    AcrescentarArgumento(linha, programa.wstring());
    for (const std::string& a : argumentos) AcrescentarArgumento(linha, Largo(a));
    return linha;
}

}  // namespace

std::string CaminhoBuscaSistema() {
    std::wstring busca;
    for (const KNOWNFOLDERID* programas : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
        const fs::path pasta = PastaConhecida(*programas);
        if (pasta.empty()) continue;
        for (const wchar_t* arquivador : {L"WinRAR", L"7-Zip"})
            busca += (pasta / arquivador).wstring() + L';';
    }
    const DWORD n = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (n > 0) {
        std::wstring valor(n, L'\0');
        valor.resize(::GetEnvironmentVariableW(L"PATH", valor.data(), n));
        busca += valor;
    }
    return fs::path(busca).string();
}

void SaidaBinaria() {
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

char SeparadorBusca() {
    return ';';
}

std::string NomePrograma(std::string_view nome) {
    return std::string(nome) + ".exe";
}

bool Executavel(const fs::path& caminho) {
    std::error_code ec;
    return fs::is_regular_file(caminho, ec) && caminho.extension() == ".exe";
}

Esperado<> ExecutarEAguardar(const fs::path& programa, const std::vector<std::string>& argumentos,
                             const fs::path& pasta, std::stop_token parada) {
    std::wstring linha = LinhaDeComando(programa, argumentos);

    // It reads nothing from us and its output goes nowhere, so a question it might ask ends at
    // once instead of hanging; the null device is the only handle it inherits.
    SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
    const Arquivo nulo = Sistema::De(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &herdavel,
                                                   OPEN_EXISTING, 0, nullptr));
    if (!nulo.Aberto()) return Falha{MensagemSistema(::GetLastError())};
    HANDLE herdados[] = {Handle(nulo)};
    SIZE_T tamanhoLista = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanhoLista);
    std::vector<unsigned char> lista(tamanhoLista);
    STARTUPINFOEXW inicio{};
    inicio.StartupInfo.cb = sizeof inicio;
    inicio.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    inicio.StartupInfo.hStdInput = inicio.StartupInfo.hStdOutput = inicio.StartupInfo.hStdError =
        Handle(nulo);
    inicio.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(lista.data());
    if (!::InitializeProcThreadAttributeList(inicio.lpAttributeList, 1, 0, &tamanhoLista) ||
        !::UpdateProcThreadAttribute(inicio.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     herdados, sizeof herdados, nullptr, nullptr))
        return Falha{MensagemSistema(::GetLastError())};
    struct Lista {
        LPPROC_THREAD_ATTRIBUTE_LIST l;
        ~Lista() { ::DeleteProcThreadAttributeList(l); }
    } liberar{inicio.lpAttributeList};

    // No console window of its own, and a process group of its own, which keeps a console's
    // Ctrl+C for us.
    const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP |
                        CREATE_UNICODE_ENVIRONMENT;
    Processo processo;
    if (!::CreateProcessW(programa.c_str(), linha.data(), nullptr, nullptr, TRUE, flags, nullptr,
                          pasta.empty() ? nullptr : pasta.c_str(), &inicio.StartupInfo,
                          &processo.info))
        return Falha{MensagemSistema(::GetLastError())};

    // The process handle stays ours until it is closed, so ending it never reaches another
    // process that got its number.
    {
        std::stop_callback parar(parada, [&] { ::TerminateProcess(processo.info.hProcess, 1); });
        ::WaitForSingleObject(processo.info.hProcess, INFINITE);
    }
    return {};
}

// The console's Ctrl+C, Ctrl+Break, its closing and the session's end come on a thread the system
// starts for them, where asking for a stop is safe.
struct SinaisDeParada::Espera {
    std::stop_source parada;
};

namespace {

std::mutex gMutexParada;
std::stop_source* gParada = nullptr;

BOOL WINAPI AoControle(DWORD evento) {
    switch (evento) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            std::lock_guard trava(gMutexParada);
            if (!gParada) return FALSE;
            gParada->request_stop();
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

SinaisDeParada::SinaisDeParada(std::stop_source parada) : espera_(std::make_unique<Espera>()) {
    espera_->parada = std::move(parada);
    {
        std::lock_guard trava(gMutexParada);
        gParada = &espera_->parada;
    }
    ::SetConsoleCtrlHandler(AoControle, TRUE);
}

SinaisDeParada::~SinaisDeParada() {
    ::SetConsoleCtrlHandler(AoControle, FALSE);
    std::lock_guard trava(gMutexParada);
    gParada = nullptr;
}

// ---- The user and the machine

std::string NomeUsuario() {
    std::array<wchar_t, 256> nome{};
    DWORD tamanho = static_cast<DWORD>(nome.size());
    // The count returned includes the terminating NUL.
    if (!::GetUserNameW(nome.data(), &tamanho) || tamanho <= 1)
        return std::string("Desconhecido"_cp);
    return ParaCp1252(std::wstring_view(nome.data(), tamanho - 1));
}

std::string NomeComputador() {
    std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> nome{};
    DWORD tamanho = static_cast<DWORD>(nome.size());
    if (!::GetComputerNameW(nome.data(), &tamanho)) return {};
    return ParaCp1252(std::wstring_view(nome.data(), tamanho));
}

bool ConexaoSistema::Conectado() {
    DWORD estado = 0;
    return ::InternetGetConnectedState(&estado, 0) != FALSE;
}

// ---- The program's and the user's folders

namespace {

// Whether this user may create files in `pasta`: asked by creating one, since the folder's
// access list is what decides, and no attribute tells it.
bool PodeCriarEm(const fs::path& pasta) {
    const fs::path prova =
        pasta / ("Tracora." + std::to_string(::GetCurrentProcessId()) + ".prova");
    const HANDLE handle =
        ::CreateFileW(prova.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
}

}  // namespace

fs::path PastaExecutavel() {
    std::wstring caminho(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
        if (n == 0)
            throw std::runtime_error("GetModuleFileNameW: " + MensagemSistema(::GetLastError()));
        if (n < caminho.size()) {
            caminho.resize(n);
            return fs::path(caminho).parent_path();
        }
        caminho.resize(caminho.size() * 2);
    }
}

SituacaoPastas SituacaoDoSistema(const fs::path& pastaExecutavel) {
    SituacaoPastas s;
    s.pastaExecutavel = pastaExecutavel;
    std::error_code ec;
    s.configuracoesAoLado = fs::is_regular_file(pastaExecutavel / interno::kNomeConfiguracoes, ec);
    s.gravavel = PodeCriarEm(pastaExecutavel);
    // Windows' counterparts of the XDG folders: the roaming application data for the settings,
    // the local one for the working folder.
    s.xdgConfigHome = PastaConhecida(FOLDERID_RoamingAppData).string();
    s.xdgDataHome = PastaConhecida(FOLDERID_LocalAppData).string();
    s.casa = PastaConhecida(FOLDERID_Profile).string();
    return s;
}

void interno::CriarPastaDoUsuario(const fs::path& pasta) {
    // The profile's folders are the user's alone already; what is made in them inherits that.
    fs::create_directories(pasta);
}

fs::path PastaConfiguracoesUsuario() {
    fs::path pasta = PastaConhecida(FOLDERID_RoamingAppData);
    if (pasta.empty())
        throw std::runtime_error(std::string("a pasta de dados do usuário é desconhecida"_cp));
    return pasta;
}

}  // namespace tracora::plataforma
