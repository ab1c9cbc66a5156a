"""Reads one stored report mail with Python's email package and prints what
the test checks: "TO", "SUBJECT", then per attachment "FILE <name>" and
its CSV rows as "ROW <field>|<field>|...", parsed with the csv module from
UTF-8 with its byte-order mark ("BOM yes" or "BOM no")."""
import csv
import email
import email.policy
import io
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
print("TO %s" % msg["To"])
print("SUBJECT %s" % msg["Subject"])
for part in msg.iter_attachments():
    data = part.get_payload(decode=True)
    print("FILE %s" % part.get_filename())
    print("BOM %s" % ("yes" if data.startswith(b"\xef\xbb\xbf") else "no"))
    for row in csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")):
        print("ROW %s" % "|".join(row))
