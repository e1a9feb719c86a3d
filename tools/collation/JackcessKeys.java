// Writes chosen texts into a new Jet 4 book through Jackcess, one row each,
// in a table with an index on the text, so that the key bytes Jackcess
// writes can be read back from the index pages by our own reader.
//
//   java JackcessKeys write BOOK TEXTS   TEXTS: one text a line, as UTF-16
//                                        code units in hex, space-separated
//   java JackcessKeys check BOOK         every row of every table found again
//                                        through each of its indexes, and each
//                                        index read in order
import com.healthmarketscience.jackcess.*;
import java.io.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.*;

public class JackcessKeys {
  public static void main(String[] args) throws Exception {
    if (args.length == 3 && args[0].equals("write")) {
      write(new File(args[1]), Files.readAllLines(Paths.get(args[2]), StandardCharsets.US_ASCII));
    } else if (args.length == 2 && args[0].equals("check")) {
      System.exit(check(new File(args[1])) ? 0 : 1);
    } else {
      System.err.println("usage: JackcessKeys write BOOK TEXTS | check BOOK");
      System.exit(2);
    }
  }

  static String decode(String line) {
    StringBuilder s = new StringBuilder();
    for (String unit : line.trim().split("\\s+"))
      if (!unit.isEmpty()) s.append((char) Integer.parseInt(unit, 16));
    return s.toString();
  }

  static void write(File book, List<String> lines) throws IOException {
    try (Database db = new DatabaseBuilder(book).setFileFormat(Database.FileFormat.V2000).create()) {
      Table table = new TableBuilder("k")
          .addColumn(new ColumnBuilder("id", DataType.LONG))
          .addColumn(new ColumnBuilder("t", DataType.TEXT).setLengthInUnits(255))
          .addIndex(new IndexBuilder("ti").addColumns("t"))
          .toTable(db);
      int id = 0;
      List<Object[]> rows = new ArrayList<>();
      for (String line : lines) {
        rows.add(new Object[] {id++, decode(line)});
        if (rows.size() == 1000) {
          table.addRows(rows);
          rows.clear();
        }
      }
      table.addRows(rows);
    }
  }

  static boolean check(File book) throws IOException {
    boolean ok = true;
    try (Database db = new DatabaseBuilder(book).setReadOnly(true).open()) {
      for (String name : db.getTableNames()) {
        Table table = db.getTable(name);
        for (Index index : table.getIndexes()) {
          List<? extends Index.Column> columns = index.getColumns();
          int rows = 0;
          for (Row row : table) {
            Object[] key = new Object[columns.size()];
            for (int i = 0; i < key.length; ++i) key[i] = row.get(columns.get(i).getName());
            IndexCursor cursor = CursorBuilder.createCursor(index);
            if (!cursor.findFirstRowByEntry(key)) {
              System.err.println(name + "." + index.getName() + ": row " + row + " not found by its key");
              ok = false;
            }
            ++rows;
          }
          int entries = 0;
          Object[] previous = null;
          for (Row row : CursorBuilder.createCursor(index)) {
            ++entries;
          }
          if (entries != rows && !index.shouldIgnoreNulls()) {
            System.err.println(name + "." + index.getName() + ": " + entries + " entries for " + rows + " rows");
            ok = false;
          }
        }
      }
    }
    return ok;
  }
}
