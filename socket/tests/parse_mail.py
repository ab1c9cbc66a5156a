"""Parses a stored mail with Python's email package and prints what the test
checks: decoded headers, the text body, and each attachment written to a
folder under its decoded file name."""
import email
import email.policy
import os
import sys


def main():
    path, out_dir = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    for name in ("Subject", "From", "To", "Cc"):
        value = msg.get(name)
        if value is not None:
            print("%s=%s" % (name.lower(), str(value)))
    print("date-ok=%s" % (msg["Date"] is not None and msg["Date"].datetime is not None))
    print("multipart=%s" % msg.is_multipart())
    for part in msg.walk():
        if part.is_multipart():
            continue
        filename = part.get_filename()
        if filename:
            with open(os.path.join(out_dir, filename), "wb") as f:
                f.write(part.get_payload(decode=True))
            print("attachment=%s" % filename)
        else:
            text = part.get_payload(decode=True).decode(part.get_content_charset() or "ascii")
            with open(os.path.join(out_dir, "body.txt"), "w", encoding="utf-8", newline="") as f:
                f.write(text)
            print("charset=%s" % part.get_content_charset())
    print("defects=%d" % sum(len(p.defects) for p in msg.walk()))


if __name__ == "__main__":
    sys.exit(main())
