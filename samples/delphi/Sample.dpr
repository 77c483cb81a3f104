{ Sample.dpr: a host in Delphi (2009 and later, Win32 and Win64) that makes one query through LumoraTransW, with
  the string type UTF-16 as it is. Free Pascal compiles it too, in its Delphi mode with Unicode strings
  (fpc -Twin32 or -Twin64). Usage: Sample URL   (LUMORA_APP_ID and LUMORA_APP_KEY set; Lumora.dll of the
  program's bitness beside it). It prints the returned code, the result's "code" member and whether its
  "codeMessage" came back as the characters the module sends (so a lost character shows in ASCII output). }
program Sample;
{$IFDEF FPC}{$MODE DELPHIUNICODE}{$ENDIF}
{$APPTYPE CONSOLE}

function LumoraTransW(Url, Request, ResultBuffer: PWideChar; ResultChars: NativeUInt): PWideChar;
  stdcall; external 'Lumora.dll';

const
  Request = '{"transType":"ec.query","orgId":"H00000000001","operator":"' + #$5F20#$4E09 + '",' +
    '"data":{"QrMode":"1","ecQrCode":"6201HQ0000000000000000000001","businessType":"01101"}}';
  { The message of a success, "交易成功", written as code points: a compiler that reads this file in another
    code page gets the same characters. }
  SuccessMessage = #$4EA4#$6613#$6210#$529F;

// The value of the member Name in the module's compact JSON (no spaces): a text without its quotes, else the
// characters up to the next comma or closing brace.
function MemberValue(const Json, Name: string): string;
var At, Last: Integer;
begin
  Result := '';
  At := Pos('"' + Name + '":', Json);
  if At = 0 then Exit;
  At := At + Length(Name) + 3;
  Last := At;
  if (At <= Length(Json)) and (Json[At] = '"') then
  begin
    Inc(At);
    repeat Inc(Last) until (Last > Length(Json)) or (Json[Last] = '"');
  end
  else
    while (Last <= Length(Json)) and (Json[Last] <> ',') and (Json[Last] <> '}') do Inc(Last);
  Result := Copy(Json, At, Last - At);
end;

var Url: string;
var Buffer: UnicodeString; Code, Json: string;
begin
  if ParamCount <> 1 then
  begin
    WriteLn('usage: Sample URL');
    Halt(2);
  end;
  Url := ParamStr(1);
  SetLength(Buffer, 10485760);
  Code := LumoraTransW(PWideChar(Url), PWideChar(Request), PWideChar(Buffer), Length(Buffer));
  Json := PWideChar(Buffer);
  WriteLn('code ', Code);
  WriteLn('result code member ', MemberValue(Json, 'code'));
  if MemberValue(Json, 'codeMessage') = SuccessMessage then
    WriteLn('codeMessage as sent')
  else
    WriteLn('codeMessage differs');
  if Code <> '0000' then Halt(1);
end.
