"""vsftpd for the tests: on 127.0.0.1, anonymous uploads into --root, on a free port it prints.

Prints "PORT <n>" once vsftpd accepts connections. Stops vsftpd and exits when its standard input
closes, and in any case after --lifetime seconds, so that a crashed test never leaves it behind.
"""
import argparse
import os
import socket
import subprocess
import sys
import threading
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--max-rate", type=int, default=0, help="bytes per second of a transfer")
    p.add_argument("--lifetime", type=float, default=120)
    args = p.parse_args()

    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    porta = s.getsockname()[1]
    s.close()

    vazio = os.path.join(args.work, "vazio")
    os.makedirs(vazio, exist_ok=True)
    conf = os.path.join(args.work, "vsftpd.conf")
    with open(conf, "w") as f:
        f.write("\n".join([
            "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1",
            "listen_port=%d" % porta, "background=NO", "run_as_launching_user=YES",
            "anonymous_enable=YES", "no_anon_password=YES", "local_enable=NO",
            "write_enable=YES", "anon_upload_enable=YES", "anon_other_write_enable=YES",
            "anon_umask=022", "allow_writeable_chroot=YES", "anon_root=" + args.root,
            "secure_chroot_dir=" + vazio, "seccomp_sandbox=NO", "pasv_address=127.0.0.1",
            "anon_max_rate=%d" % args.max_rate, "check_shell=NO", "xferlog_enable=YES",
            "log_ftp_protocol=YES", "vsftpd_log_file=" + os.path.join(args.work, "vsftpd.log"),
        ]) + "\n")
    vsftpd = subprocess.Popen(["/usr/sbin/vsftpd", conf], stdin=subprocess.DEVNULL)

    def encerrar(codigo):
        vsftpd.kill()
        vsftpd.wait()
        os._exit(codigo)

    for _ in range(200):
        if vsftpd.poll() is not None:
            sys.exit("vsftpd exited with %d" % vsftpd.returncode)
        try:
            socket.create_connection(("127.0.0.1", porta), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    else:
        encerrar(4)
    print("PORT %d" % porta, flush=True)

    threading.Timer(args.lifetime, lambda: encerrar(3)).start()
    sys.stdin.buffer.read()
    encerrar(0)


if __name__ == "__main__":
    main()
