"""FTP server for the tests: pyftpdlib on 127.0.0.1, on a port it picks and prints.

Prints "PORT <n>" once it listens. Exits when its standard input closes, and in any case after
--lifetime seconds, so that a crashed test never leaves it behind.

Every connection and every command received is appended to --events (PASS hidden), so that a test
can see which commands the client sent.
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", action="append", default=[],
                   help="name:password:permissions (pyftpdlib letters, e.g. elradfmw)")
    p.add_argument("--events", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--data", choices=["normal", "stall", "drop", "short"], default="normal",
                   help="stall: stop reading an upload after 64 KiB; drop: close the session then; "
                        "short: store every upload without its last byte")
    p.add_argument("--throttle", type=int, default=0,
                   help="bytes per second an upload is read at (0: no limit)")
    p.add_argument("--rename-over", choices=["allow", "refuse"], default="allow",
                   help="refuse: answer 550 to RNTO when the target exists, as IIS does")
    p.add_argument("--lifetime", type=float, default=120)
    args = p.parse_args()

    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
    eventos = open(args.events, "a", buffering=1, encoding="utf-8", errors="backslashreplace")

    def anotar(linha):
        eventos.write(linha + "\n")
        eventos.flush()

    authorizer = DummyAuthorizer()
    for u in args.user:
        nome, resto = u.split(":", 1)
        senha, perm = resto.rsplit(":", 1)
        authorizer.add_user(nome, senha, args.root, perm=perm)

    class Dados(ThrottledDTPHandler if args.throttle else DTPHandler):
        read_limit = args.throttle

        def handle_read(self):
            if args.data in ("stall", "drop") and self.receive and self.tot_bytes_received > 65536:
                if args.data == "stall":
                    # Leave the socket open but never read it again: the client's writes stall.
                    self.del_channel()
                    anotar("STALLED")
                else:
                    anotar("DROPPED")
                    self.cmd_channel.close()
                return
            super().handle_read()

        handle_read_event = handle_read

        def close(self):
            # Cut the last byte before the file is closed and the 226 reply goes out.
            if (args.data == "short" and self.receive and self.transfer_finished
                    and self.file_obj is not None and not self.file_obj.closed):
                self.file_obj.flush()
                tamanho = os.path.getsize(self.file_obj.name)
                if tamanho > 0:
                    os.truncate(self.file_obj.name, tamanho - 1)
            super().close()

    base = FTPHandler
    if args.cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        base = TLS_FTPHandler

        class DadosTls(TLS_DTPHandler):
            # pyftpdlib closes a data connection that is readable before the transfer command
            # arrives; libcurl connects right after EPSV, so the TLS handshake must be let through.
            def readable(self):
                return True if self._ssl_accepting else super().readable()

    class Sessao(base):
        def on_connect(self):
            anotar("CONNECT")

        def ftp_RNTO(self, path):
            if args.rename_over == "refuse" and os.path.exists(path):
                self.respond("550 Cannot rename over an existing file.")
                return
            return super().ftp_RNTO(path)

        def pre_process_command(self, line, cmd, arg):
            anotar("PASS ******" if cmd == "PASS" else line)
            return super().pre_process_command(line, cmd, arg)

    Sessao.authorizer = authorizer
    Sessao.banner = "tracora test server"
    Sessao.auth_failed_timeout = 0
    Sessao.permit_foreign_addresses = False
    if args.cert:
        Sessao.certfile = args.cert
        Sessao.keyfile = args.key
        Sessao.tls_control_required = True
        Sessao.tls_data_required = True
        Sessao.dtp_handler = DadosTls
    else:
        Sessao.dtp_handler = Dados

    servidor = FTPServer(("127.0.0.1", 0), Sessao)
    print("PORT %d" % servidor.address[1], flush=True)

    def vigiar_entrada():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=vigiar_entrada, daemon=True).start()
    threading.Timer(args.lifetime, lambda: os._exit(3)).start()
    servidor.serve_forever(timeout=0.5)


if __name__ == "__main__":
    main()
