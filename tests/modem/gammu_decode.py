"""Decodes SMS-SUBMIT PDUs (hex, one an argument, the SMSC byte first) with
gammu's own decoder, as a check independent of the program's encoder.
Prints one JSON object a PDU."""
import json
import sys

import gammu

for pdu in sys.argv[1:]:
    sms = gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)
    # After an escaped character gammu's text can end in bytes of an
    # earlier call: the test cuts it to the length it expects.
    # Those bytes can hold half a surrogate pair, which JSON cannot carry.
    text = sms["Text"].encode("utf-16", "surrogatepass").decode("utf-16", "replace")
    udh = sms["UDH"]
    print(json.dumps({
        "type": sms["Type"],
        "number": sms["Number"],
        "coding": sms["Coding"],
        "text": text,
        "length": sms.get("Length"),
        "udh": udh["Type"],
        "id": udh["ID8bit"],
        "part": udh["PartNumber"],
        "all": udh["AllParts"],
    }, ensure_ascii=False))
