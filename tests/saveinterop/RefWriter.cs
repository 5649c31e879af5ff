// RefWriter.cs — the .NET side of the save-file interoperability tests and benchmark.
//
// The six save records as a .NET program declares them, serialised by the runtime's own
// BinaryFormatter. Compiled as "Assembly-CSharp.exe" so that its assembly's full name is the
// game module's name that our writer puts in the file.
//
//   write SHAPE FILE            serialise sample graph SHAPE into FILE
//   read FILE [MODULE]          deserialise FILE and print its canonical text; MODULE is the
//                               module full name the file uses when it is not ours
//   bench SHAPE N               serialise (and deserialise) SHAPE N times, print ns per op
//
// The shapes and the text form must match tests/savefile/SampleGraphs.h.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[Serializable] public class UserData { public PlayerData playerData; public VehicleData ownedVehicles = new VehicleData(); public int totalCoin; public int fuel; }
[Serializable] public class PlayerData { public string username; public int selectedBrand; public int selectedBus; }
[Serializable] public class VehicleData { public List<OwnedVehicles> vehicles = new List<OwnedVehicles>(); }
[Serializable] public class OwnedVehicles { public int brandIndex; public List<OwnedBusData> ownedBuses = new List<OwnedBusData>(); public List<SkinData> ownedSkins = new List<SkinData>(); }
[Serializable] public class OwnedBusData { public int busIndex; public int skinIndex; }
[Serializable] public class SkinData { public int busIndex; public List<int> skins = new List<int>(); }

// Maps the module name another writer used onto this assembly, inside generic arguments too.
class ForeignModuleBinder : SerializationBinder {
    readonly string foreign;
    public ForeignModuleBinder(string foreign) { this.foreign = foreign; }
    public override Type BindToType(string assemblyName, string typeName) {
        string own = typeof(UserData).Assembly.FullName;
        return Type.GetType(typeName.Replace(foreign, own) + ", " + assemblyName.Replace(foreign, own), true);
    }
}

static class Shapes {
    static OwnedBusData Bus(int b, int s) { return new OwnedBusData { busIndex = b, skinIndex = s }; }
    static SkinData Skins(int b, params int[] skins) { var d = new SkinData { busIndex = b }; foreach (int x in skins) d.skins.Add(x); return d; }
    static OwnedVehicles Brand(int i) { return new OwnedVehicles { brandIndex = i }; }
    static PlayerData Player(string name, int brand = 0, int bus = 0) { return new PlayerData { username = name, selectedBrand = brand, selectedBus = bus }; }

    static UserData FreshInstall(string name) {
        var u = new UserData { playerData = Player(name) };
        var b = Brand(0);
        b.ownedBuses.Add(Bus(0, 0));
        b.ownedSkins.Add(Skins(0, 0));
        u.ownedVehicles.vehicles.Add(b);
        return u;
    }

    public static string UnicodeName() {
        var s = new StringBuilder();
        for (int i = 0; i < 5; ++i) s.Append("\u0108iu\u0135a\u016Dde \U0001F68C \u09A2\u09BE\u0995\u09BE ");
        return s.ToString();
    }

    public static UserData Make(string name) {
        switch (name) {
        case "fresh": return FreshInstall(null);
        case "named": {
            var u = FreshInstall("Rahim");
            u.playerData.selectedBrand = 1; u.playerData.selectedBus = 2; u.totalCoin = 12345; u.fuel = 7;
            return u;
        }
        case "brands": {
            var u = new UserData { playerData = Player("Karim", 2, 4), totalCoin = 987654, fuel = 3 };
            var b0 = Brand(0);
            b0.ownedBuses.Add(Bus(0, 0)); b0.ownedBuses.Add(Bus(1, 3)); b0.ownedBuses.Add(Bus(2, 5));
            b0.ownedSkins.Add(Skins(0, 0)); b0.ownedSkins.Add(Skins(1, 3, 4)); b0.ownedSkins.Add(Skins(2, 5, 1, 2, 7, 9));
            var b2 = Brand(2);
            for (int i = 0; i < 5; ++i) { b2.ownedBuses.Add(Bus(i, i % 3)); b2.ownedSkins.Add(Skins(i, i % 3)); }
            var b5 = Brand(5);
            b5.ownedBuses.Add(Bus(7, 11)); b5.ownedSkins.Add(Skins(7, 11));
            u.ownedVehicles.vehicles.Add(b0); u.ownedVehicles.vehicles.Add(b2); u.ownedVehicles.vehicles.Add(b5);
            return u;
        }
        case "empty": {
            var u = new UserData { totalCoin = 5 };
            var b1 = Brand(1);
            b1.ownedSkins.Add(Skins(0)); b1.ownedSkins.Add(Skins(1));
            u.ownedVehicles.vehicles.Add(b1); u.ownedVehicles.vehicles.Add(Brand(2));
            return u;
        }
        case "bare": return new UserData();
        case "big": {
            var u = new UserData { playerData = Player("Driver", 1, 599), totalCoin = int.MaxValue, fuel = int.MinValue };
            var b0 = Brand(0);
            for (int i = 0; i < 300; ++i) { b0.ownedBuses.Add(Bus(i, i % 7)); b0.ownedSkins.Add(Skins(i, i % 7)); }
            var b1 = Brand(1);
            for (int i = 0; i < 600; ++i) b1.ownedBuses.Add(Bus(i, i % 5));
            u.ownedVehicles.vehicles.Add(b0); u.ownedVehicles.vehicles.Add(b1);
            return u;
        }
        case "unicode": return FreshInstall(UnicodeName());
        case "shared": {
            var u = new UserData { playerData = Player("S") };
            var shared = Bus(3, 4);
            var b0 = Brand(0); b0.ownedBuses.Add(shared); b0.ownedBuses.Add(Bus(1, 1));
            var b1 = Brand(1); b1.ownedBuses.Add(shared);
            u.ownedVehicles.vehicles.Add(b0); u.ownedVehicles.vehicles.Add(b1);
            return u;
        }
        case "twobrand": {
            var u = new UserData { playerData = Player("Rahim", 1, 1), totalCoin = 45000, fuel = 4 };
            var b0 = Brand(0);
            for (int i = 0; i < 4; ++i) { b0.ownedBuses.Add(Bus(i, i)); b0.ownedSkins.Add(Skins(i, 0, i + 1, i + 2)); }
            var b1 = Brand(1);
            for (int i = 0; i < 2; ++i) { b1.ownedBuses.Add(Bus(i, 2)); b1.ownedSkins.Add(Skins(i, 2)); }
            u.ownedVehicles.vehicles.Add(b0); u.ownedVehicles.vehicles.Add(b1);
            return u;
        }
        }
        throw new ArgumentException("no sample graph named " + name);
    }
}

static class Text {
    static string Hex(string s) { return BitConverter.ToString(Encoding.UTF8.GetBytes(s)).Replace("-", "").ToLowerInvariant(); }
    static string Head<T>(List<T> list) {
        int version = (int)typeof(List<T>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        return "cap=" + list.Capacity + " ver=" + version + " count=" + list.Count;
    }
    public static string Describe(UserData u) {
        var o = new StringBuilder();
        o.Append("coins=" + u.totalCoin + " fuel=" + u.fuel + "\n");
        if (u.playerData == null) o.Append("player=null\n");
        else o.Append("player name=" + (u.playerData.username == null ? "null" : Hex(u.playerData.username)) +
                      " brand=" + u.playerData.selectedBrand + " bus=" + u.playerData.selectedBus + "\n");
        if (u.ownedVehicles == null) { o.Append("vehicles=null\n"); return o.ToString(); }
        var seen = new List<OwnedBusData>();
        o.Append("vehicles " + Head(u.ownedVehicles.vehicles) + "\n");
        foreach (var v in u.ownedVehicles.vehicles) {
            if (v == null) { o.Append(" null\n"); continue; }
            o.Append(" brand=" + v.brandIndex + " buses " + Head(v.ownedBuses) + " skins " + Head(v.ownedSkins) + "\n");
            foreach (var b in v.ownedBuses) {
                if (b == null) { o.Append("  bus null\n"); continue; }
                int k = seen.FindIndex(x => ReferenceEquals(x, b));
                if (k < 0) { k = seen.Count; seen.Add(b); }
                o.Append("  bus #" + k + " " + b.busIndex + " " + b.skinIndex + "\n");
            }
            foreach (var s in v.ownedSkins) {
                if (s == null) { o.Append("  skin null\n"); continue; }
                o.Append("  skin bus=" + s.busIndex + " " + Head(s.skins) + " :");
                foreach (int x in s.skins) o.Append(" " + x);
                o.Append("\n");
            }
        }
        return o.ToString();
    }
}

static class RefWriter {
    static int Main(string[] args) {
        try {
            if (args.Length == 3 && args[0] == "write") {
                using (var f = File.Create(args[2])) new BinaryFormatter().Serialize(f, Shapes.Make(args[1]));
                return 0;
            }
            if ((args.Length == 2 || args.Length == 3) && args[0] == "read") {
                var formatter = new BinaryFormatter();
                if (args.Length == 3) formatter.Binder = new ForeignModuleBinder(args[2]);
                object root;
                using (var f = File.OpenRead(args[1])) root = formatter.Deserialize(f);
                var u = root as UserData;
                if (u == null) { Console.Error.WriteLine("root is " + root.GetType().FullName); return 2; }
                Console.Out.Write(Text.Describe(u));
                return 0;
            }
            if (args.Length == 3 && args[0] == "bench") {
                var graph = Shapes.Make(args[1]);
                int n = int.Parse(args[2]);
                var formatter = new BinaryFormatter();
                var ms = new MemoryStream();
                for (int i = 0; i < n / 10 + 1; ++i) { ms.SetLength(0); formatter.Serialize(ms, graph); }  // warm-up
                var watch = Stopwatch.StartNew();
                for (int i = 0; i < n; ++i) { ms.SetLength(0); formatter.Serialize(ms, graph); }
                double serialize = watch.Elapsed.TotalMilliseconds * 1e6 / n;
                byte[] bytes = ms.ToArray();
                for (int i = 0; i < n / 10 + 1; ++i) formatter.Deserialize(new MemoryStream(bytes));
                watch = Stopwatch.StartNew();
                for (int i = 0; i < n; ++i) formatter.Deserialize(new MemoryStream(bytes));
                double deserialize = watch.Elapsed.TotalMilliseconds * 1e6 / n;
                Console.Out.Write("serialize_ns " + serialize.ToString("F1", System.Globalization.CultureInfo.InvariantCulture) +
                                  " deserialize_ns " + deserialize.ToString("F1", System.Globalization.CultureInfo.InvariantCulture) +
                                  " bytes " + bytes.Length + "\n");
                return 0;
            }
            Console.Error.WriteLine("usage: write SHAPE FILE | read FILE [MODULE] | bench SHAPE N");
            return 64;
        } catch (Exception e) {
            Console.Error.WriteLine(e.GetType().Name + ": " + e.Message);
            return 1;
        }
    }
}
