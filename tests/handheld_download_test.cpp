// The whole road of a handheld program: the set-up images and the serial
// handler as built, converted by orvel into a RAM MDS file, downloaded into
// the simulated handheld, found there by the system's directory search and
// called through their entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/cpu/test_assembler.h"
#include "platform/handheld/basic_runtime.h"
#include "platform/handheld/handler_client.h"
#include "platform/handheld/machine.h"
#include "platform/handheld/mds_loader.h"
#include "platform/scratch_folder.h"
#include "tests/program_runner.h"
#include "tests/screen_files.h"

namespace {

namespace fs = std::filesystem;
using namespace kit::handheld;
using kit_test_support::program_path;

using screen_test::read_file;

// A handheld program that looks `name` up with the system's find service
// (AL its result, the record at `record`) and goes on with `then`.
std::vector<uint8_t> searching_program(const std::string& name, const std::string& then, const std::string& data = "") {
  return kit::cpu::assemble(R"(
        push cs
        pop ds
        push cs
        pop es
        mov bx, name
        mov dx, record
        mov ah, 16h
        int 1Ah
)" + then + R"(
name:   db ')" + name + R"(', 0
record: times 14 db 0
)" + data);
}

// It far-calls the program entry (header word 2) of the file found, with
// ES:BX at `block`.
std::vector<uint8_t> caller(const std::string& name, const std::vector<uint8_t>& block) {
  std::string bytes;
  for (uint8_t b : block) {
    if (!bytes.empty()) bytes += ',';
    bytes += std::to_string(b);
  }
  return searching_program(name, R"(
        or al, al
        jnz done
        mov ax, [record+8]
        mov [entry+2], ax
        mov es, ax
        mov ax, [es:2]
        mov [entry], ax
        push cs
        pop es
        mov bx, block
        call far [cs:entry]
done:   retf
)", "entry:  dd 0\nblock:  db " + bytes + "\n");
}

TEST(HandheldDownload, SetupRoutinesConvertedByOrvelRunOnTheHandheld) {
  platform::ScratchFolder folder;
  for (const char* exe : {"SERSETUP.EXE", "BARSETUP.EXE", "PROSETUP.EXE"}) {
    fs::copy_file(program_path(exe), folder.path() / exe);
  }
  std::ofstream(folder.path() / "SETUPS.CMD", std::ios::binary)
      << "RAM\r\nSETUPS.MDS\r\n*\r\nSERSETUP.EXE(SSET)\tA\r\nBARSETUP.EXE(BSET)\tA\r\nPROSETUP.EXE(PSET)\tA\r\n*\r\n";
  const auto run = kit_test_support::run_program(program_path("orvel"), {"@SETUPS"}, folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  Machine machine;
  const std::vector<LoadedFile> files = load_ram_mds(machine.os(), read_file(folder.path() / "SETUPS.MDS"));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "SSET");
  EXPECT_EQ(files[0].dev_name, "SERSETUP.EXE");
  EXPECT_EQ(files[2].type, 'A');
  EXPECT_EQ(files[1].size, fs::file_size(folder.path() / "BARSETUP.EXE") - 512);

  constexpr uint16_t program_segment = 0x3000;
  struct Call {
    std::string name;
    std::vector<uint8_t> block;
  };
  const Call calls[] = {{"SSET", {0xFF, 3, 2, 1, 0, 0x0D}}, {"PSET", {0xFF, 1, 2}}, {"psEt", {0xFF, 1, 3}}};
  const uint8_t expected_status[] = {0x00, 0x00, 0x65};
  for (size_t i = 0; i < std::size(calls); ++i) {
    machine.cpu().load(program_segment, caller(calls[i].name, calls[i].block));
    EXPECT_EQ(machine.far_call(program_segment, 0, {}).al(), expected_status[i]) << calls[i].name;
  }
  const auto serial = machine.os().port_params(1);
  EXPECT_EQ(std::vector<uint8_t>(serial.begin(), serial.begin() + 6), calls[0].block);
  const auto barcode = machine.os().port_params(2);
  EXPECT_EQ(barcode[8], 0xFF);
  EXPECT_EQ(barcode[9], 0x01);

  // The BASIC entry of the bar-code set-up, found by its directory entry.
  const auto bset = machine.os().find_file("BSET");
  ASSERT_TRUE(bset);
  BasicRuntime basic(machine);
  const BasicResult r = basic.call(bset->segment, {BasicArgument::number(5), BasicArgument::number(3),
                                                   BasicArgument::number(0), BasicArgument::number(1)});
  EXPECT_TRUE(r.returned);
  const auto after = machine.os().port_params(2);
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 10),
            (std::vector<uint8_t>{0xFF, 5, 3, 0, 1, 0, 0, 0, 0xFF, 0x01}));
}

// It returns the paragraph address of the file found in AX and its type
// letter in BL.
std::vector<uint8_t> finder(const std::string& name) {
  return searching_program(name, R"(
        mov bl, [record+7]
        mov ah, al
        mov al, 0
        or ah, ah
        jnz done
        mov ax, [record+8]
done:   retf
)");
}

// NAME.EXE converted by orvel @JOB as the type H file NAME, downloaded into
// the machine and found there by the system's directory search: its
// paragraph address (0 after a failure, which has been reported).
uint16_t download_handler(Machine& machine, const std::string& name) {
  platform::ScratchFolder folder;
  const std::string exe = name + ".EXE";
  fs::copy_file(program_path(exe), folder.path() / exe);
  std::ofstream(folder.path() / "JOB.CMD", std::ios::binary) << "RAM\r\nJOB.MDS\r\n*\r\n" << exe << "\tH\r\n*\r\n";
  const auto run = kit_test_support::run_program(program_path("orvel"), {"@JOB"}, folder.path());
  if (run.exit_code != 0) {
    ADD_FAILURE() << run.out << run.err;
    return 0;
  }
  const std::vector<LoadedFile> files = load_ram_mds(machine.os(), read_file(folder.path() / "JOB.MDS"));
  if (files.size() != 1) {
    ADD_FAILURE() << files.size() << " files in the MDS file";
    return 0;
  }
  EXPECT_EQ(files[0].name, name);
  EXPECT_EQ(files[0].type, 'H');
  EXPECT_EQ(files[0].size, fs::file_size(folder.path() / exe) - 512);

  constexpr uint16_t program_segment = 0x3000;
  machine.cpu().load(program_segment, finder(name));
  const Registers found = machine.far_call(program_segment, 0, {});
  EXPECT_EQ(found.bx & 0xFF, 'H');
  return found.ax;
}

TEST(HandheldDownload, SerialHandlerConvertedByOrvelIsFoundAndTalksToThePartner) {
  Machine machine;
  const uint16_t segment = download_handler(machine, "HNSP");
  ASSERT_NE(segment, 0);
  HandlerClient handler(machine, segment, 1);
  ASSERT_EQ(handler.open().status, 0);
  EXPECT_EQ(handler.control(0).registers.cx, 0x5053) << "SP";
  machine.serial().wait_for_bytes(6);
  machine.serial().send({'O', 'K', '\r'});
  ASSERT_EQ(handler.control(0x80).status, 0) << "reply mode";
  const EntryResult w = handler.write({'H', 'E', 'L', 'L', 'O', '\r'});
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(w.registers.cx, 6);
  EXPECT_EQ(machine.serial().received_bytes(), (std::vector<uint8_t>{'H', 'E', 'L', 'L', 'O', '\r'}));
  const ReadResult r = handler.read(10);
  EXPECT_EQ(r.status, 0x75);
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{'O', 'K', '\r'}));
  EXPECT_EQ(handler.close().status, 0);
}

TEST(HandheldDownload, BarcodeHandlerConvertedByOrvelIsFoundAndReadsAScan) {
  Machine machine;
  const uint16_t segment = download_handler(machine, "HNBC");
  ASSERT_NE(segment, 0);
  HandlerClient handler(machine, segment, 2);
  ASSERT_EQ(handler.open().status, 0);
  EXPECT_EQ(handler.control(0).registers.cx, 0x4342) << "BC";
  machine.scanner().wait_until_listening();
  machine.scanner().scan({'4', '0', '1', '2', '3', '4', '5'}, machine.timing().barcode_bit(1));
  const ReadResult r = handler.read(20);
  EXPECT_EQ(r.status, 0x75);
  EXPECT_EQ(r.bytes, (std::vector<uint8_t>{'4', '0', '1', '2', '3', '4', '5'}));
  EXPECT_EQ(handler.write({'X'}).status, 0x6D);
  EXPECT_EQ(handler.close().status, 0);
}

}  // namespace
